// The application frame: one application object per program, built during static
// initialisation, which the process entry drives through InitInstance, Run and ExitInstance.
#pragma once

#include "windows.h"

class CWinApp {
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // False ends the program at once through ExitInstance, without a message loop.
  virtual BOOL InitInstance();
  // Runs the thread's message loop until WM_QUIT, then ExitInstance.
  virtual int Run();
  // The process exit code: the WM_QUIT code of the loop, 0 when the loop never ran.
  virtual int ExitInstance();

  LPCSTR m_pszAppName = nullptr;

 protected:
  MSG m_msgCur{};
};

// The one application object; null before it is built.
CWinApp* AfxGetApp();

// The process entry's work: InitInstance, then Run or ExitInstance; the result is the exit code.
int AfxWinMain();
