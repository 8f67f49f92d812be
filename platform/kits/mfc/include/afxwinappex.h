// The extended application class. Resource smart update only concerns the visual managers of
// the Windows frame, which have no part here; the option is kept as given.
#pragma once

#include "afxwin.h"

class CWinAppEx : public CWinApp {
 public:
  explicit CWinAppEx(BOOL resourceSmartUpdate = FALSE) : m_bResourceSmartUpdate(resourceSmartUpdate) {}

  BOOL m_bResourceSmartUpdate;
};
