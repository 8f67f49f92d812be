#include "session/CZTSupportContainer.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportUnit.h"

namespace {

constexpr UINT_PTR kIdleTimerId = 266;
constexpr wchar_t kHubWindowName[] = L"_vmt_support_wnd_";

}  // namespace

CZTSupportContainer::CZTSupportContainer(ZTSessionClock* clock) : CZTContainer(clock) {}

CZTSupportContainer::~CZTSupportContainer() { Shutdown(); }

bool CZTSupportContainer::Start(HINSTANCE instance) {
  CZTConfig& config = CZTConfig::GetInstance();
  config.PublishState(1, L"");
  config.SetSupportMode(L"");
  const std::wstring account = config.GetUniqueId();
  m_socketStore = std::make_unique<CZTSocketContainer>(this);
  m_socketContainer = m_socketStore.get();
  m_udpStore = std::make_unique<CZTUdpContainer>(WideToAnsi(account), this);
  m_udpContainer = m_udpStore.get();
  if (!Init(instance, kHubWindowName)) return false;
  std::wstring error;
  if (!m_notify.Open(error)) WriteLog(L"fail to open the notification database: " + error);
  RestartIdleTimer();
  if (!IsClientIdText(account) || account[0] != L'f') {
    WriteLog(L"no agent account signed in before: the tunnel login waits for the sign-in");
    return true;
  }
  m_self.SetAccount(account);
  BeginTunnelLogin();
  return true;
}

void CZTSupportContainer::RestartIdleTimer() {
  if (m_idleExitMs > 0) GetClock().StartTimer(GetWindowHandle(), kIdleTimerId, m_idleExitMs);
}

void CZTSupportContainer::RequestExit(bool relogin) {
  // No web sign-in yet: nothing to log out from.
  m_webLoggedOut = true;
  CZTContainer::RequestExit(relogin);
}

void CZTSupportContainer::Shutdown() {
  CZTContainer::Shutdown();
  if (m_udpStore) m_udpStore->Uninit();
  m_udpContainer = nullptr;
  m_socketContainer = nullptr;
  m_udpStore.reset();
  m_socketStore.reset();
  CZTJingleSocket::ReleaseSharedThreads();
}

CZTUnit* CZTSupportContainer::CreateUnit(bool outgoing, CZTUnit** out) {
  CZTUnit* unit = new CZTSupportUnit(outgoing, this, this);
  if (out) *out = unit;
  return unit;
}

void CZTSupportContainer::ShowMainWindowTip(const std::wstring& text) { WriteLog(L"tip: " + text); }

bool CZTSupportContainer::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!data || data->dwData != kCopyDataCommandLine) {
        WriteLog(L"copy-data of kind " + std::to_wstring(data ? data->dwData : 0) + L" is not handled yet");
        return true;
      }
      const std::wstring text = CommandLineFromCopyData(data);
      WriteLog(L"receive from other agentdesk that " + CZTStartupParam::MaskStartLink(text));
      if (!text.empty()) {
        CZTStartupParam::GetInstance().ParseCommandLine(text);
        PostMessageW(GetWindowHandle(), static_cast<UINT>(kCopyDataCommandLine), 0, 0);
      }
      RestartIdleTimer();
      return true;
    }
    case kCopyDataCommandLine:
      WriteLog(L"start parameters of the other agentdesk taken over");
      return true;
    case kMessageBringForward:
      WriteLog(L"asked to come to the front");
      RestartIdleTimer();
      return true;
    case WM_TIMER:
      if (wParam != kIdleTimerId) break;
      if (UnitCount() != 0) return true;  // a session is running: not idle
      GetClock().StopTimer(GetWindowHandle(), kIdleTimerId);
      WriteLog(L"nothing happened for a while; closing");
      RequestExit(false);
      return true;
    default:
      break;
  }
  return CZTContainer::HandleMessage(window, message, wParam, lParam);
}
