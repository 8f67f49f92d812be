// The settings of the program over "config.ini" beside it. Every value is read once when the
// settings are loaded, with its default written into the file when the key is absent; each setter
// writes its key only when the value changed.
//
// Safe to use from any thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/CZTConfigIni.h"

class CZTExternalConfig;

class CZTConfig {
 public:
  static constexpr int kMinTransferSize = 1024;
  static constexpr int kMaxTransferSize = 262144;
  static constexpr int kDefaultTransferSize = 65536;

  // The process-wide settings over the program folder's "config.ini", loaded at first use.
  static CZTConfig& GetInstance();

  // Settings over another file (tests, or a second store); loaded at once.
  explicit CZTConfig(const std::wstring& iniPath);
  ~CZTConfig();
  CZTConfig(const CZTConfig&) = delete;
  CZTConfig& operator=(const CZTConfig&) = delete;

  // Reads every value again from the file.
  void Load();

  // The ini accessor over the same file, for values the settings do not keep.
  const CZTConfigIni& GetIni() const { return m_ini; }

  // [Main]
  std::wstring GetLanguage();
  void SetLanguage(const std::wstring& name);
  std::wstring GetApiServer();
  void SetApiServer(const std::wstring& server);
  std::wstring GetVendorId();
  void SetVendorId(const std::wstring& vendorId);
  std::wstring GetUniqueId();
  void SetUniqueId(const std::wstring& uniqueId);
  std::wstring GetEndRecordDatetime();
  void SetEndRecordDatetime(const std::wstring& value);
  std::wstring GetCustomEndRecordDatetime();
  void SetCustomEndRecordDatetime(const std::wstring& value);
  bool IsMergeChatDlg();
  // "bg0.png" when empty; a value given with a folder is kept as "skin\" + its file name.
  std::wstring GetBkImage();
  void SetBkImage(const std::wstring& pathOrName);
  // 0 never, 1 always, 2 only for the agent's own waiting customers.
  int GetShakeWindow();
  void SetShakeWindow(int mode);
  bool GetChatVoiceRemind();
  void SetChatVoiceRemind(bool on);
  bool GetQueueVoiceRemind();
  void SetQueueVoiceRemind(bool on);
  bool GetUrgeNotify();
  void SetUrgeNotify(bool on);
  // The waiting-queue limit: set when [Main] set_max_wait_user is "1".
  bool GetSetMaxWaitUser();
  void GetMaxWaitUser(int& maximum, std::wstring& tip);
  void SetMaxWaitUser(bool limit, int maximum, const std::wstring& tip);
  bool IsAutoReceive();
  bool IsAutoConnect();
  std::wstring GetDefaultShowCRM();
  // Whether the chat windows open the CRM panel at start ("1") or not.
  void SetDefaultShowCRM(const std::wstring& value);
  // The web API host and port ([main] CurrAddr, CurrPort).
  std::wstring GetCurrAddr();
  std::wstring GetCurrPort();
  // The customer's own server ("name" or "name:port", [main] CustomServer), where chat records,
  // problem and appraisal records of its sessions go.
  std::wstring GetCustomServer();
  // The product web site's host ([main] WebHost), for pages opened in the browser.
  std::wstring GetWebHost();
  // The CRM account of an agent login ([Main] crmu_<login>, crms_<login>); the credential is
  // stored enciphered and returned deciphered (a value not in that form is returned as it is).
  // Nothing is written on reading.
  std::wstring GetCrmUser(const std::wstring& login);
  std::wstring GetCrmCredential(const std::wstring& login);
  void SetCrmAccount(const std::wstring& login, const std::wstring& user,
                     const std::wstring& credential);

  // [Chat]
  bool IsSendByEnter();
  void SetSendByEnter(bool on);
  std::wstring GetSendFilePath();
  void SetSendFilePath(const std::wstring& folder);
  std::wstring GetRecvFilePath();
  void SetRecvFilePath(const std::wstring& folder);
  bool IsHideChatDlg();
  void SetHideChatDlg(bool on);
  // CZTChatFont's short text form; empty for the default font.
  std::wstring GetChatFont();
  void SetChatFont(const std::wstring& fontText);

  // [HotKey]
  std::wstring GetCutScreenHotKey();
  void SetCutScreenHotKey(const std::wstring& letter);

  // [transfer_file] per_transfer_size, kept within kMinTransferSize..kMaxTransferSize.
  int GetPerTransferSize();

  // [Socket] chat_socket_index + 1, 255 followed by 1, written back.
  unsigned short NextChatSocketIndex();

  // [Log] enable (default 1).
  bool IsLogEnabled();

  // Run mode and the external-control items shared with customerdesk, linkservice and an
  // outside caller.
  // SDK mode, fixed at the first call: item SupportAccount holds a value or SupportMode is "sdk".
  bool IsSdkMode();
  // Item SupportMode is "plugin".
  bool IsPluginMode();
  // Writes item SupportMode ("", "plugin"); false, logged, when the value is refused.
  bool SetSupportMode(const std::wstring& mode);
  // Outside SDK mode false. In it, item RemoteModule (a JSON object) tells: the default when the
  // item is empty or lacks the module, else whether the module's value is "1".
  bool GetRemoteModule(const std::wstring& module, bool defaultValue);
  // Records the result code of a connect request for a customer account in item
  // ConnectionStatus ({"<account>":"<code>", ...}).
  void GetConnectionStatus(const std::string& account, int code);
  // Writes {"PID","State","Des"} into AgentdeskState (agentdesk) or CustomerdeskState and tells
  // the outside caller: its window (CZTExternalConfig::NotifyCaller) and its local HTTP server on
  // the port of item ListenPort ("apiQzxChanged").
  void PublishState(bool agentdesk, int state, const std::wstring& description = std::wstring());
  void PublishState(int state, const std::wstring& description = std::wstring());
  // "State" of AgentdeskState (own) or CustomerdeskState; 0 when absent or unreadable.
  int GetPeerState(bool own);
  // The item table, opened at the first call.
  CZTExternalConfig& GetExternalConfig();

  static const wchar_t* const kDefaultWebApiHost;

 private:
  void SetText(const wchar_t* section, const wchar_t* key, std::wstring& field,
               const std::wstring& value);
  void SetNumber(const wchar_t* section, const wchar_t* key, int& field, int value);
  // A copy of a field, taken under the lock.
  template <typename T>
  T Read(const T& field) {
    std::lock_guard<std::mutex> guard(m_lock);
    return field;
  }

  std::mutex m_lock;
  CZTConfigIni m_ini;

  std::wstring m_language;
  std::wstring m_apiServer;
  std::wstring m_vendorId;
  std::wstring m_uniqueId;
  std::wstring m_endRecordDatetime;
  std::wstring m_customEndRecordDatetime;
  int m_mergeChatDlg = 1;
  std::wstring m_bkImage;
  int m_shakeWindow = 1;
  int m_chatVoiceRemind = 0;
  int m_queueVoiceRemind = 0;
  int m_urgeNotify = 0;
  std::wstring m_setMaxWaitUser;
  int m_maxWaitUser = 0;
  std::wstring m_maxWaitUserTip;
  int m_autoReceive = 0;
  int m_autoConnect = 0;
  std::wstring m_defaultShowCrm;
  std::wstring m_currAddr;
  std::wstring m_currPort;
  std::wstring m_customServer;
  std::wstring m_webHost;
  int m_sendByEnter = 1;
  std::wstring m_sendFilePath;
  std::wstring m_recvFilePath;
  int m_hideChatDlg = 0;
  std::wstring m_chatFont;
  std::wstring m_cutScreen;
  int m_perTransferSize = kDefaultTransferSize;
  int m_logEnabled = 1;

  std::mutex m_externalLock;
  std::unique_ptr<CZTExternalConfig> m_externalConfig;
  int m_sdkMode = -1;  // -1 until the first IsSdkMode
  // The accounts of "ConnectionStatus" in the order this process last wrote them, oldest first
  // (under m_externalLock).
  std::deque<std::string> m_connectionOrder;
};
