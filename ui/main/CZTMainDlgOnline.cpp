// The main window's online state: the status display, the idle limit, the server and IM
// presence, the one announcement to colleague agents, and the agent's photo.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "im/CZTIMClient.h"
#include "session/CZTClient.h"
#include "transport/CZTUdpContainer.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/ZTPhotoCache.h"

using namespace DuiLib;

namespace {

constexpr int kDefaultIdleMinutes = 5;
constexpr unsigned kMaxIdleMinutes = 60;

std::wstring PhotoDateKey(const std::wstring& account) { return L"photo_" + account + L"_datetime"; }

}  // namespace

// A positive state means online. Zero and negative values both mean offline, but they treat a
// connected IM differently: zero keeps the connection and sends presence "-1", a negative value
// disconnects it. The part after the early return is for going online only.
void CZTMainDlg::OnOnlineStateChanged(int state) {
  m_online = state > 0;
  // An IdleTime of 5 gives a limit of 300000 ms. 90 is cut to 60 minutes, and so is -1, which
  // reads as 4294967295 when unsigned; both give 3600000 ms.
  int minutes = CZTConfig::GetInstance().GetIni().GetInt(L"Main", L"IdleTime", kDefaultIdleMinutes);
  // Read as unsigned: a negative value is a large one.
  if (static_cast<unsigned>(minutes) > kMaxIdleMinutes) minutes = static_cast<int>(kMaxIdleMinutes);
  if (minutes != 0) {
    m_idleLimitMs = static_cast<DWORD>(minutes) * 60000;
    SetTimer(kIdleTimer, kIdlePeriod);
  }
  if (m_online) {
    // Sends the stored state to the server again. The picture of btn_status is not set here but in
    // OnUpdateBusyIdleState, from the code in the server's answer.
    SetOnlineState(m_profile ? m_profile->m_onlineState : 0);
    if (CControlUI* ball = FindControl(L"control_status1")) ball->SetBkImage(L"ball_green.png");
    ResetConnectArea();
  } else {
    if (CControlUI* ball = FindControl(L"control_status1")) ball->SetBkImage(L"ball_grey.png");
    if (CControlUI* status = FindControl(L"btn_status")) status->SetBkImage(L"btn_offline.png");
    SetServiceOnlineStat(L"0");
  }
  if (m_im->GetState() == CZTIMClient::kConnected) {
    if (state < 0) {
      m_im->Disconnect();
    } else {
      m_im->SetPresenceStatus(L"im", m_online ? L"1" : L"-1", L"");
    }
  }
  if (!m_online) return;
  ShowAgentPhoto();
  m_im->SetPresenceStatus(L"im", L"1", L"support_online");
  // m_udp is tested first, so that without it the single announcement is not used up and
  // OnGetSupportList can still make it.
  if (m_udp && TakePresenceAnnouncement()) m_udp->SendSupportOnline(1, 0);
  SetServiceOnlineStat(L"1");
  ConnectPendingStartLinks();
}

void CZTMainDlg::OnSetServiceOnlineStat(const ZTWebResult& result) {
  if (result.ok) return;
  for (const std::wstring& item : result.items) WriteLog(L"SetOnlineState Fail:" + item);
}

// The cached file is used only if the ini holds the same picture date as the profile.
// OnPhotoDownloaded writes that date only after a successful download, so a file left by a failed
// one is not taken for the photo.
void CZTMainDlg::ShowAgentPhoto() {
  if (!m_profile || m_profile->picture_url.empty()) return;
  const std::wstring account = m_profile->GetAccount();
  const std::wstring date = m_profile->picture_date;
  const std::wstring path = ZTPhotoCache::CachePath(account, date);
  if (path.empty()) {
    WriteLog(L"agent photo not cached: account \"" + account.substr(0, 64) + L"\" or picture date \"" +
                 date.substr(0, 64) + L"\" is not a plain name",
             L"ui");
    return;
  }
  const std::wstring cached = m_ini.GetString(L"Main", PhotoDateKey(account));
  // The empty test keeps a missing ini entry from matching an empty picture date.
  if (!cached.empty() && cached == date && FileExists(path)) {
    if (CControlUI* photo = FindControl(L"support_photo")) photo->SetBkImage(path.c_str());
    return;
  }
  // One download of a file at a time; the running one shows the photo when it ends.
  if (m_photoDownload == path) return;
  CreateDirectoryW((GetModuleFolder() + L"skin").c_str(), nullptr);
  // Marks the download as running before it starts; the mark is taken back below if the start
  // fails, so that a later call can try again.
  m_photoDownload = path;
  const bool started = ZTPhotoDownload::Start(*this, m_hWnd, m_profile->picture_url, path,
                                              [this, path, account, date](bool ok) {
                                                OnPhotoDownloaded(ok, path, account, date);
                                              });
  if (!started) {
    m_photoDownload.clear();
    WriteLog(L"agent photo download not started", L"ui");
  }
}

void CZTMainDlg::OnPhotoDownloaded(bool ok, const std::wstring& path, const std::wstring& account,
                                   const std::wstring& date) {
  // Cleared only if it still names this file: a download for another account or date may have
  // begun since, and its mark has to stay.
  if (m_photoDownload == path) m_photoDownload.clear();
  if (!ok) {
    // The photo shown so far stays.
    WriteLog(L"agent photo download failed", L"ui");
    return;
  }
  if (!IsWindow(m_hWnd)) return;
  if (CControlUI* photo = FindControl(L"support_photo")) {
    photo->SetBkImage(path.c_str());
    photo->Invalidate();
  }
  m_ini.WriteString(L"Main", PhotoDateKey(account), date);
}
