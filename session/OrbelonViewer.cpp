/*
 * Sets up what the embedded viewer needs for the whole process (WinSock, the frame window class,
 * the accelerators, the viewer host) and then runs the hub on the calling thread.
 * RunViewerApplication builds the object, applies the command line and calls run. There the hub
 * and the viewer host get pointers to each other, so the hub's viewer requests arrive here and
 * pass on to the host. The application window's procedure finds the object through the window's
 * user data. The destructor undoes the constructor's work, listener and viewers first.
 */
#include "session/OrbelonViewer.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/ConnectionListener.h"
#include "session/viewer_accelerators.h"
#include "session/CZTSupportContainer.h"
#include "viewer/core/BaseWindow.h"
#include "viewer/core/Exception.h"
#include "viewer/core/WinProcessCommandLine.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "winsock2.h"

#include <cwchar>

OrbelonViewer::OrbelonViewer(HINSTANCE instance, DWORD idleExitMs, CZTTransferFactory* transfers, ZTUIFactory ui,
                             CZTViewerWindowFactory* viewerWindows, LogWriter* viewerLog)
    : WindowsApplication(instance, kApplicationClass),
      m_idleExitMs(idleExitMs),
      m_transfers(transfers),
      m_uiFactory(std::move(ui)) {
  WriteLog(L"Init WinSock 2.2");
  WSADATA data{};
  // WinSock must be up before the listener or a viewer makes a socket; the destructor's WSACleanup
  // pairs with this call.
  WSAStartup(MAKEWORD(2, 2), &data);
  WNDCLASSEXW frameClass{};
  frameClass.cbSize = sizeof frameClass;
  frameClass.style = CS_HREDRAW | CS_VREDRAW;
  // The frame windows' class: the viewer window objects receive their messages.
  frameClass.lpfnWndProc = &BaseWindow::wndProc;
  frameClass.hInstance = instance;
  frameClass.lpszClassName = kFrameClass;
  RegisterClassExW(&frameClass);
  RegisterViewerAccelerators(instance);
  m_accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kAcceleratorTable));
  // A missing table is not fatal: PreTranslateMessage then leaves every message to the dialog
  // handling.
  if (!m_accelerators) WriteLog(FormatWStr(L"viewer accelerators Fail:%d", static_cast<int>(GetLastError())));
  m_viewers = std::make_unique<CZTViewerHost>();
  m_viewers->SetWindowFactory(viewerWindows);
  m_viewers->SetLog(viewerLog);
}

OrbelonViewer::~OrbelonViewer() {
  // The listener was given the application window's handle and the viewers use sockets, so both go
  // before that window and before WSACleanup.
  m_listener.reset();
  m_viewers.reset();
  const HWND window = m_mainWindow.exchange(nullptr);
  // WM_CLOSE may have destroyed the window already, and ApplicationProc does not reset
  // m_mainWindow when it does.
  if (window && IsWindow(window)) {
    // With the user data cleared, ApplicationProc finds no object, so the WM_DESTROY below posts
    // no quit message and reaches no half-destroyed viewer.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
  // Windows refuses to unregister a class while a window of it exists, one more reason for the
  // viewers to go first.
  UnregisterClassW(kFrameClass, m_appInstance);
  WriteLog(L"Shutdown WinSock");
  WSACleanup();
}

void OrbelonViewer::CreateApplicationWindow() {
  WNDCLASSEXW applicationClass{};
  applicationClass.cbSize = sizeof applicationClass;
  applicationClass.lpfnWndProc = ApplicationProc;
  applicationClass.hInstance = m_appInstance;
  applicationClass.lpszClassName = kApplicationClass;
  RegisterClassExW(&applicationClass);
  // HWND_MESSAGE makes the window message-only: it is not shown and gets no broadcasts, just what
  // is sent or posted to its handle.
  HWND window = CreateWindowExW(0, kApplicationClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, m_appInstance,
                                nullptr);
  if (!window) {
    WriteLog(FormatWStr(L"application window Fail:%d", static_cast<int>(GetLastError())));
    return;
  }
  // Messages sent during CreateWindowExW come before this line, find no object and get the default
  // handling.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_mainWindow = window;
}

int OrbelonViewer::run() {
  auto* hub = new CZTSupportContainer();
  hub->SetViewerHost(this);
  m_viewers->SetHub(hub);
  hub->SetIdleExit(m_idleExitMs);
  hub->SetTransferFactory(m_transfers);
  // The factory receives a hub that already has its viewer host, idle limit and transfers, but has
  // not started.
  if (m_uiFactory) hub->SetUI(m_uiFactory(*hub));
  if (!hub->Start(m_appInstance)) {
    // The hub is left as it is: the process ends right after.
    return 1;
  }
  // The window that the listener's and the login dialog's messages reach.
  CreateApplicationWindow();
  // Set after a successful Start and cleared after Shutdown, so GetHub gives null before the loop
  // and once the hub is about to go.
  m_hub = hub;
  WriteLog(L"agentdesk is up");
  hub->Run();
  hub->Shutdown();
  m_hub = nullptr;
  // The viewer host outlives the hub, as it lives until the destructor, so it must drop its
  // pointer before the delete.
  m_viewers->SetHub(nullptr);
  delete hub;
  return 1;
}

bool OrbelonViewer::PreTranslateMessage(MSG* msg) {
  // Shortcuts apply while this thread's active window is a viewer frame, told by its class name;
  // with another window active, the message takes the base class's dialog path.
  const HWND active = GetActiveWindow();
  wchar_t className[64] = {};
  if (m_accelerators && active && GetClassNameW(active, className, 64) > 0 &&
      std::wcscmp(className, kFrameClass) == 0) {
    // A windowed frame lets Escape through to the remote desktop; in full screen it leaves.
    const bool popup = (GetWindowLongPtrW(active, GWL_STYLE) & WS_POPUP) != 0;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && !popup) return false;
    // True means the shortcut was carried out and the message must not be dispatched again. A
    // frame's message does not reach the dialog handling in either case.
    return TranslateAcceleratorW(active, m_accelerators, msg) == 1;
  }
  return WindowsApplication::processDialogMessage(msg);
}

void OrbelonViewer::OpenViewer(CZTJingleSocketByVnc* stream, const std::wstring& sessionText, bool runsAsService,
                               bool isMobile, const std::wstring& title) {
  m_viewers->OpenViewer(stream, sessionText, runsAsService, isMobile, title);
}

void OrbelonViewer::OnRemoteViewClosed(CZTJingleSocketByVnc* stream) { m_viewers->OnRemoteViewClosed(stream); }

void OrbelonViewer::CloseViewers(CZTJingleSocketByVnc* stream) { m_viewers->CloseViewers(stream); }

void OrbelonViewer::PlayRecording(const std::wstring& path) { m_viewers->PlayRecording(path); }

void OrbelonViewer::RaiseViewer(const std::string& peer) { m_viewers->RaiseViewer(peer); }

HWND OrbelonViewer::FindViewer(const std::string& peer) { return m_viewers->FindViewer(peer); }

void OrbelonViewer::CloseAllPlaybackViewers() { m_viewers->CloseAllPlaybackViewers(); }


void OrbelonViewer::prepareLoginDialog() {}

bool OrbelonViewer::openListener(uint16_t port) {
  // The flag decides, not the port: a second call with another port keeps the first listener and
  // still returns true.
  if (m_listening) return true;
  m_listening = true;
  try {
    m_listener = MakeListener(port);
    return true;
  } catch (const Exception& e) {
    m_listening = false;
    WriteLog(std::wstring(L"Application Error: ") + e.getMessage());
    MessageBoxW(nullptr, e.getMessage(), L"Application Error", MB_ICONERROR);
    return false;
  }
}

void OrbelonViewer::applyViewerCommandLine(const wchar_t* commandLine) {
  std::unique_ptr<WinProcessCommandLine> parsed;
  try {
    parsed = std::make_unique<WinProcessCommandLine>(commandLine);
  } catch (const Exception& e) {
    MessageBoxW(nullptr, e.getMessage(), L"Error", MB_ICONERROR);
    return;
  }
  // Listening mode wins over a host given on the same command line.
  if (parsed->hasOption(L"listen")) {
    openListener(kListenPort);
    return;
  }
  ZTViewerConnection data;
  StringStorage value;
  if (parsed->findOptionValue(L"host", &value)) {
    data.host = value.getString();
    // "-host=pc1 -port=5901" becomes "pc1::5901", while "-host=pc1:2" already holds a colon and
    // keeps its own port.
    if (parsed->findOptionValue(L"port", &value) && data.host.find(L':') == std::wstring::npos)
      data.host += std::wstring(L"::") + value.getString();
  } else {
    // The program path is the first plain argument; a link ("scheme://...") is the program's own.
    for (size_t i = 1; i < parsed->getArgumentsCount() && data.host.empty(); ++i) {
      parsed->getArgument(i, &value);
      const std::wstring argument = value.getString();
      if (argument.find(L"::") != std::wstring::npos && argument.find(L"://") == std::wstring::npos)
        data.host = argument;
    }
  }
  if (data.host.empty()) {
    prepareLoginDialog();
    return;
  }
  // Read once a host is known, so the password also goes with a host given as a plain argument.
  if (parsed->findOptionValue(L"password", &value)) data.password = value.getString();
  connectWithData(data);
}

std::unique_ptr<ConnectionListener> OrbelonViewer::MakeListener(uint16_t port) {
  return std::make_unique<ConnectionListener>(port, m_mainWindow.load());
}

void OrbelonViewer::openAcceptedViewers() {
  // The message can arrive with no listener set. With one, the loop takes sockets until it gets
  // null and owns each of them, hence the delete.
  if (!m_listener) return;
  // No viewer comes from listening mode: the viewer's socket accepts no connection here.
  while (SocketIPv4* socket = m_listener->getAcceptedSocket()) {
    WriteLog(L"an accepted viewer connection is not served");
    delete socket;
  }
}

LRESULT CALLBACK OrbelonViewer::ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<OrbelonViewer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  // WM_USER is 1024, so the window's own messages, 1025 and 1026, pass this block and the system's
  // end in it.
  if (message < WM_USER) {
    if (message == WM_DESTROY) {
      // Reached through WM_CLOSE as well, whose DestroyWindow sends WM_DESTROY; the quit message
      // then goes to this thread's queue.
      PostQuitMessage(0);
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (message == kMsgOpenAcceptedViewers) self->openAcceptedViewers();
  if (message == kMsgPrepareLoginDialog) self->prepareLoginDialog();
  return 1;
}

int RunViewerApplication(HINSTANCE instance, DWORD idleExitMs, CZTTransferFactory* transfers, ZTUIFactory ui,
                         CZTViewerWindowFactory* viewerWindows, LogWriter* viewerLog) {
  // The object lives in this call: its destructor ends the viewers and WinSock after run has given
  // its result and before the caller gets it.
  OrbelonViewer application(instance, idleExitMs, transfers, std::move(ui), viewerWindows, viewerLog);
  application.applyViewerCommandLine(GetCommandLineW());
  return application.run();
}
