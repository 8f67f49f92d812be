// The launcher's application object: one run hands over one start link, and the exit code says
// whether agentdesk got it (0) or not (1).
#pragma once

#include "afxwinappex.h"

class CLinkopenerApp : public CWinAppEx {
 public:
  CLinkopenerApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  bool m_bLaunched = false;
};

extern CLinkopenerApp theApp;
