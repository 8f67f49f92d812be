/*
 * Logs the command line with its secrets masked, passes the unmasked one to ForwardOrStartClient,
 * and turns the result into the process exit code.
 */
#include "linkopener/CLinkopenerApp.h"

#include "linkopener/launcher.h"

CLinkopenerApp theApp;

CLinkopenerApp::CLinkopenerApp() : CWinAppEx(TRUE) { LauncherLog("Linkopener Start\n"); }

BOOL CLinkopenerApp::InitInstance() {
  const std::string commandLine = GetCommandLineA();
  LauncherLog("InitInstance CmdLine=%s\n", MaskStartParameters(commandLine).c_str());
  m_bLaunched = ForwardOrStartClient(commandLine);
  // Nothing to show: the frame ends at once through ExitInstance.
  return FALSE;
}

int CLinkopenerApp::ExitInstance() {
  CWinAppEx::ExitInstance();
  return m_bLaunched ? 0 : 1;
}
