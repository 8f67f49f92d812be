/*
 * Keeps the program's settings in memory over an ini file and exchanges run state with other
 * processes through the items of CZTExternalConfig. Load fills the fields, getters copy them out
 * under m_lock, and setters go through SetText or SetNumber, which change field and file together.
 * The CRM accounts and the chat socket index have no field and go to the file at each call. The
 * external items have their own lock, m_externalLock, and are opened on first use, so code that
 * needs only the settings never opens them. Neither mutex is recursive, so a method holding one
 * must not call another that takes it.
 */
#include "foundation/CZTConfig.h"

#include <algorithm>

#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/caller_notice.h"
#include "foundation/file_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

namespace {

const wchar_t kMain[] = L"Main";
const wchar_t kChat[] = L"Chat";

}  // namespace

// The vendor's web hosts of an installation; the installer replaces them in config.ini.
const wchar_t* const CZTConfig::kDefaultWebApiHost = L"127.0.0.1";

// A function-local static is built once even when several threads arrive together, so the file is
// loaded before any caller gets the reference.
CZTConfig& CZTConfig::GetInstance() {
  static CZTConfig instance(GetModuleFolder() + L"config.ini");
  return instance;
}

CZTConfig::CZTConfig(const std::wstring& iniPath) : m_ini(iniPath) { Load(); }

// The lock is held for the whole reload, so a getter on another thread waits instead of seeing
// half of the old values and half of the new. The form of each read matters: those with a default
// may write to the file here, those without leave an absent key absent. The cached SDK mode and
// the external items are not touched.
void CZTConfig::Load() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_language = m_ini.GetString(kMain, L"language", L"Simplified");
  m_apiServer = m_ini.GetString(kMain, L"apiserver");
  m_vendorId = m_ini.GetString(kMain, L"vendorid");
  m_uniqueId = m_ini.GetString(kMain, L"uniqueid");
  m_endRecordDatetime = m_ini.GetString(kMain, L"end_record_datetime");
  m_customEndRecordDatetime = m_ini.GetString(kMain, L"custom_end_record_datetime");
  m_mergeChatDlg = m_ini.GetInt(kMain, L"merge_chatdlg", 1);
  m_bkImage = m_ini.GetString(kMain, L"bkimage", L"bg0.png");
  m_shakeWindow = m_ini.GetInt(kMain, L"shake_window", 1);
  m_chatVoiceRemind = m_ini.GetInt(kMain, L"chat_voice_remind", 0);
  m_queueVoiceRemind = m_ini.GetInt(kMain, L"queue_voice_remind", 0);
  m_urgeNotify = m_ini.GetInt(kMain, L"urge_notify", 0);
  m_setMaxWaitUser = m_ini.GetString(kMain, L"set_max_wait_user", L"0");
  m_maxWaitUser = m_ini.GetInt(kMain, L"max_wait_user", 0);
  m_maxWaitUserTip = m_ini.GetString(kMain, L"max_wait_user_tip");
  m_autoReceive = m_ini.GetInt(kMain, L"auto_receive", 0);
  m_autoConnect = m_ini.GetInt(kMain, L"auto_connect", 0);
  m_defaultShowCrm = m_ini.GetString(kMain, L"DefaultShowCRM");
  // Windows compares ini section names without regard to case, so "main" here and kMain address
  // the same section.
  m_currAddr = m_ini.GetString(L"main", L"CurrAddr", kDefaultWebApiHost);
  m_currPort = m_ini.GetString(L"main", L"CurrPort", L"858");
  m_customServer = m_ini.GetString(L"main", L"CustomServer", kDefaultWebApiHost);
  m_webHost = m_ini.GetString(L"main", L"WebHost", kDefaultWebApiHost);
  m_sendByEnter = m_ini.GetInt(kChat, L"send_by_enter", 1);
  m_sendFilePath = m_ini.GetString(kChat, L"send_file_path");
  m_recvFilePath = m_ini.GetString(kChat, L"recv_file_path");
  // Read as text and converted, so that an absent key is not created in the file, which GetInt
  // would do.
  m_hideChatDlg = WStrToInt(m_ini.GetString(kChat, L"hide_chatdlg"));
  m_chatFont = m_ini.GetString(kChat, L"font");
  m_cutScreen = m_ini.GetString(L"HotKey", L"cut_screen", L"A");
  // Only the value in memory is limited; the file keeps what it holds. An entry of 500 is used as
  // 1024 and one of 1000000 as 262144.
  m_perTransferSize = std::clamp(m_ini.GetInt(L"transfer_file", L"per_transfer_size",
                                              kDefaultTransferSize),
                                 kMinTransferSize, kMaxTransferSize);
  m_logEnabled = m_ini.GetInt(L"Log", L"enable", 1);
}

// The comparison and both updates happen under one lock, so two threads setting the same key
// cannot leave field and file with different winners. The field is passed by reference and must be
// a member guarded by m_lock.
void CZTConfig::SetText(const wchar_t* section, const wchar_t* key, std::wstring& field,
                        const std::wstring& value) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The comparison is with the field, not the file. A key edited on disk since the last Load is
  // therefore left alone when the value passed equals the one in memory, and setting an empty text
  // over an absent key creates nothing.
  if (field == value) return;
  field = value;
  m_ini.WriteString(section, key, value);
}

void CZTConfig::SetNumber(const wchar_t* section, const wchar_t* key, int& field, int value) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (field == value) return;
  field = value;
  m_ini.WriteInt(section, key, value);
}

// The getters hand Read a reference, so the field itself is first looked at once the lock is held;
// the caller receives a copy that later setters cannot change.
std::wstring CZTConfig::GetLanguage() { return Read(m_language); }
std::wstring CZTConfig::GetApiServer() { return Read(m_apiServer); }
std::wstring CZTConfig::GetVendorId() { return Read(m_vendorId); }
std::wstring CZTConfig::GetUniqueId() { return Read(m_uniqueId); }
std::wstring CZTConfig::GetEndRecordDatetime() { return Read(m_endRecordDatetime); }
std::wstring CZTConfig::GetCustomEndRecordDatetime() { return Read(m_customEndRecordDatetime); }
std::wstring CZTConfig::GetDefaultShowCRM() { return Read(m_defaultShowCrm); }
std::wstring CZTConfig::GetCurrAddr() { return Read(m_currAddr); }
std::wstring CZTConfig::GetCurrPort() { return Read(m_currPort); }
std::wstring CZTConfig::GetCustomServer() { return Read(m_customServer); }
std::wstring CZTConfig::GetWebHost() { return Read(m_webHost); }
std::wstring CZTConfig::GetSendFilePath() { return Read(m_sendFilePath); }
std::wstring CZTConfig::GetRecvFilePath() { return Read(m_recvFilePath); }
std::wstring CZTConfig::GetChatFont() { return Read(m_chatFont); }
std::wstring CZTConfig::GetCutScreenHotKey() { return Read(m_cutScreen); }
bool CZTConfig::IsMergeChatDlg() { return Read(m_mergeChatDlg) != 0; }
int CZTConfig::GetShakeWindow() { return Read(m_shakeWindow); }
bool CZTConfig::GetChatVoiceRemind() { return Read(m_chatVoiceRemind) != 0; }
bool CZTConfig::GetQueueVoiceRemind() { return Read(m_queueVoiceRemind) != 0; }
bool CZTConfig::GetUrgeNotify() { return Read(m_urgeNotify) != 0; }
// An exact text comparison: "1" turns the limit on, while "01" or "true" leaves it off.
bool CZTConfig::GetSetMaxWaitUser() { return Read(m_setMaxWaitUser) == L"1"; }
bool CZTConfig::IsAutoReceive() { return Read(m_autoReceive) != 0; }
bool CZTConfig::IsAutoConnect() { return Read(m_autoConnect) != 0; }
bool CZTConfig::IsSendByEnter() { return Read(m_sendByEnter) != 0; }
// Only 1 hides, unlike the neighbouring switches, where any nonzero number counts as on; a stored
// 2 gives false here.
bool CZTConfig::IsHideChatDlg() { return Read(m_hideChatDlg) == 1; }
int CZTConfig::GetPerTransferSize() { return Read(m_perTransferSize); }
bool CZTConfig::IsLogEnabled() { return Read(m_logEnabled) != 0; }

void CZTConfig::SetLanguage(const std::wstring& name) { SetText(kMain, L"language", m_language, name); }
void CZTConfig::SetApiServer(const std::wstring& server) {
  SetText(kMain, L"apiserver", m_apiServer, server);
}
void CZTConfig::SetVendorId(const std::wstring& vendorId) {
  SetText(kMain, L"vendorid", m_vendorId, vendorId);
}
void CZTConfig::SetUniqueId(const std::wstring& uniqueId) {
  SetText(kMain, L"uniqueid", m_uniqueId, uniqueId);
}
void CZTConfig::SetEndRecordDatetime(const std::wstring& value) {
  SetText(kMain, L"end_record_datetime", m_endRecordDatetime, value);
}
void CZTConfig::SetCustomEndRecordDatetime(const std::wstring& value) {
  SetText(kMain, L"custom_end_record_datetime", m_customEndRecordDatetime, value);
}

std::wstring CZTConfig::GetBkImage() {
  std::lock_guard<std::mutex> guard(m_lock);
  // The default given in Load covers only an absent key. A key that is present but empty, or a
  // setter called with an empty text, leaves the field empty and needs this second fallback.
  return m_bkImage.empty() ? std::wstring(L"bg0.png") : m_bkImage;
}

void CZTConfig::SetBkImage(const std::wstring& pathOrName) {
  std::wstring value = pathOrName;
  const size_t slash = value.find_last_of(L"\\/");
  // "D:\pics\sea.png" becomes "skin\sea.png", while a bare "bg1.png" stays as it is. A value
  // already in the "skin\" form maps to itself, so what GetBkImage returned can be passed back in.
  if (slash != std::wstring::npos) value = L"skin\\" + value.substr(slash + 1);
  SetText(kMain, L"bkimage", m_bkImage, value);
}

void CZTConfig::SetShakeWindow(int mode) { SetNumber(kMain, L"shake_window", m_shakeWindow, mode); }
void CZTConfig::SetChatVoiceRemind(bool on) {
  SetNumber(kMain, L"chat_voice_remind", m_chatVoiceRemind, on ? 1 : 0);
}
void CZTConfig::SetQueueVoiceRemind(bool on) {
  SetNumber(kMain, L"queue_voice_remind", m_queueVoiceRemind, on ? 1 : 0);
}
void CZTConfig::SetUrgeNotify(bool on) { SetNumber(kMain, L"urge_notify", m_urgeNotify, on ? 1 : 0); }

void CZTConfig::GetMaxWaitUser(int& maximum, std::wstring& tip) {
  std::lock_guard<std::mutex> guard(m_lock);
  maximum = m_maxWaitUser;
  tip = m_maxWaitUserTip;
}

// Each helper takes m_lock itself, so this method must not hold it around the three calls or it
// would deadlock.
void CZTConfig::SetMaxWaitUser(bool limit, int maximum, const std::wstring& tip) {
  SetText(kMain, L"set_max_wait_user", m_setMaxWaitUser, limit ? L"1" : L"0");
  SetNumber(kMain, L"max_wait_user", m_maxWaitUser, maximum);
  SetText(kMain, L"max_wait_user_tip", m_maxWaitUserTip, tip);
}

// The key is built from the login, so the set of keys is open and no field can stand for it; the
// value comes from the file each time.
std::wstring CZTConfig::GetCrmUser(const std::wstring& login) {
  return m_ini.GetString(kMain, L"crmu_" + login);
}

std::wstring CZTConfig::GetCrmCredential(const std::wstring& login) {
  const std::wstring stored = m_ini.GetString(kMain, L"crms_" + login);
  // Older files hold the credential as plain text: a value that does not decipher is returned as
  // it is.
  return CZTConfigIni::Decipher(stored).value_or(stored);
}

// Compares with the file rather than a field, and writes each of the two keys only when its own
// value differs. The lock keeps two threads from mixing the user of one call with the credential
// of another.
void CZTConfig::SetCrmAccount(const std::wstring& login, const std::wstring& user,
                              const std::wstring& credential) {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::wstring userKey = L"crmu_" + login;
  const std::wstring credentialKey = L"crms_" + login;
  // GetString gives an empty text for an absent key, so without HasKey an empty user would look
  // unchanged and its key would never be created.
  if (!m_ini.HasKey(kMain, userKey) || m_ini.GetString(kMain, userKey) != user) {
    m_ini.WriteString(kMain, userKey, user);
  }
  const std::wstring stored = m_ini.GetString(kMain, credentialKey);
  // An empty credential counts as stored only if its key exists and is empty. Otherwise the
  // deciphered text is compared: a value that does not decipher yields no text and equals nothing,
  // so an old plain-text entry is replaced by its enciphered form even when the credential is the
  // same.
  const bool same = credential.empty() ? m_ini.HasKey(kMain, credentialKey) && stored.empty()
                                       : CZTConfigIni::Decipher(stored) == credential;
  if (!same) m_ini.WriteEncryptedString(kMain, credentialKey, credential);
}

void CZTConfig::SetSendByEnter(bool on) { SetNumber(kChat, L"send_by_enter", m_sendByEnter, on ? 1 : 0); }
void CZTConfig::SetDefaultShowCRM(const std::wstring& value) {
  SetText(kMain, L"DefaultShowCRM", m_defaultShowCrm, value);
}
void CZTConfig::SetSendFilePath(const std::wstring& folder) {
  SetText(kChat, L"send_file_path", m_sendFilePath, folder);
}
void CZTConfig::SetRecvFilePath(const std::wstring& folder) {
  SetText(kChat, L"recv_file_path", m_recvFilePath, folder);
}
void CZTConfig::SetHideChatDlg(bool on) { SetNumber(kChat, L"hide_chatdlg", m_hideChatDlg, on ? 1 : 0); }
void CZTConfig::SetChatFont(const std::wstring& fontText) { SetText(kChat, L"font", m_chatFont, fontText); }
void CZTConfig::SetCutScreenHotKey(const std::wstring& letter) {
  SetText(L"HotKey", L"cut_screen", m_cutScreen, letter);
}

unsigned short CZTConfig::NextChatSocketIndex() {
  // Held from the read to the write, so two threads of this process cannot take the same index.
  std::lock_guard<std::mutex> guard(m_lock);
  // Read from the file each time: another unit may have taken an index meanwhile.
  int index = WStrToInt(m_ini.GetString(L"Socket", L"chat_socket_index"));
  // A stored 7 gives 8 and 254 gives 255. A stored 255, 0, or anything else outside 1 to 254
  // starts again at 1, so the result stays within 1 to 255.
  index = (index >= 1 && index < 255) ? index + 1 : 1;
  m_ini.WriteInt(L"Socket", L"chat_socket_index", index);
  return static_cast<unsigned short>(index);
}

// ---- Run mode and external-control items ----------------------------------------------------

CZTConfig::~CZTConfig() = default;

// The lock guards only the creation. The object is not replaced afterwards, so the returned
// reference stays valid as long as this CZTConfig.
CZTExternalConfig& CZTConfig::GetExternalConfig() {
  std::lock_guard<std::mutex> guard(m_externalLock);
  if (!m_externalConfig) m_externalConfig = std::make_unique<CZTExternalConfig>();
  return *m_externalConfig;
}

bool CZTConfig::IsSdkMode() {
  // Fetched before locking, because GetExternalConfig takes the same mutex.
  CZTExternalConfig& items = GetExternalConfig();
  std::lock_guard<std::mutex> guard(m_externalLock);
  if (m_sdkMode < 0) {
    // A filled SupportAccount decides alone, whatever SupportMode says. The answer is then kept,
    // so later changes to either item have no effect on it.
    m_sdkMode = (!items.GetValue("SupportAccount").empty() || items.GetValue("SupportMode") == "sdk") ? 1 : 0;
  }
  return m_sdkMode == 1;
}

// Read anew at each call, unlike the SDK mode, so a value written by SetSupportMode shows at once.
bool CZTConfig::IsPluginMode() { return GetExternalConfig().GetValue("SupportMode") == "plugin"; }

bool CZTConfig::SetSupportMode(const std::wstring& mode) {
  std::string error;
  if (GetExternalConfig().SetValue("SupportMode", WideToAnsi(mode), error)) return true;
  WriteLog(L"SetSupportMode: " + AnsiToWide(error));
  return false;
}

bool CZTConfig::GetRemoteModule(const std::wstring& module, bool defaultValue) {
  if (!IsSdkMode()) return false;
  std::string text = GetExternalConfig().GetValue("RemoteModule");
  if (text.empty()) return defaultValue;
  Json::Value modules;
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  std::string errors;
  // Text that parses but is not an object, such as "[1]", is treated like a parse failure, because
  // JsonCpp raises an error when isMember is asked of an array or a plain value.
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &modules, &errors) || !modules.isObject()) {
    WriteLog(L"parse sdk set fail, use defualt");
    return defaultValue;
  }
  const std::string key = WideToUtf8(module);
  if (!modules.isMember(key)) return defaultValue;
  const Json::Value& value = modules[key];
  // Only the JSON string "1" switches the module on; the number 1 or the literal true gives false.
  // The default no longer matters once the module is listed.
  return value.isString() && value.asString() == "1";
}

namespace {

// 1: a connect is under way, 3: a remote view is open; every other code ends the attempt or the
// session, and its caller has been told by the time the block fills.
bool IsRunningConnectionState(const Json::Value& state) { return state == "1" || state == "3"; }

}  // namespace

// Reads the whole block, puts in the new code, makes room if the text is too long and writes it
// back. The lock spans all of it, so another thread recording its own account here cannot be
// overwritten with a stale block.
void CZTConfig::GetConnectionStatus(const std::string& account, int code) {
  CZTExternalConfig& items = GetExternalConfig();
  std::lock_guard<std::mutex> guard(m_externalLock);
  Json::Value status(Json::objectValue);
  std::string error;
  // An unreadable block is given up and started afresh, so the new code is still recorded.
  if (!items.GetJson("ConnectionStatus", status, error) || !status.isObject()) status = Json::Value(Json::objectValue);
  status[account] = std::to_string(code);
  // Erasing before appending moves the account to the newest end and keeps each name in the list
  // once.
  m_connectionOrder.erase(std::remove(m_connectionOrder.begin(), m_connectionOrder.end(), account),
                          m_connectionOrder.end());
  m_connectionOrder.push_back(account);
  // Accounts another process wrote count as the oldest.
  std::deque<std::string> oldestFirst;
  // If the block holds A, B and C, this process wrote B earlier and C is being recorded,
  // m_connectionOrder is B, C; A goes in front, giving A, B, C.
  for (const std::string& name : status.getMemberNames())
    if (std::find(m_connectionOrder.begin(), m_connectionOrder.end(), name) == m_connectionOrder.end())
      oldestFirst.push_back(name);
  oldestFirst.insert(oldestFirst.end(), m_connectionOrder.begin(), m_connectionOrder.end());

  Json::StreamWriterBuilder writer;
  // An empty indentation makes JsonCpp write everything on one line, leaving more of the item's
  // room for entries.
  writer["indentation"] = "";
  std::string text = Json::writeString(writer, status);
  CZTExternalConfigItem* item = items.FindItem("ConnectionStatus");
  auto fits = [&] { return !item || item->Validate(text, error); };
  // A full block first gives up the results of ended attempts and sessions, oldest first; the
  // states of sessions still running go only when they alone overflow it.
  for (bool running : {false, true}) {
    // Walks the copy in oldestFirst, so erasing from m_connectionOrder inside the loop does not
    // disturb the iteration.
    for (const std::string& name : oldestFirst) {
      if (fits()) break;
      // The account being recorded is never dropped. With A at "5", B at "1" and C just recorded,
      // the first pass can remove only A; B goes in the second pass if the text is still too long.
      // A state stored as a JSON number counts as ended, since the test compares strings.
      if (name == account || !status.isMember(name) || IsRunningConnectionState(status[name]) != running) continue;
      if (running) WriteLog(L"ConnectionStatus is full; the state of account " + AnsiToWide(name) + L" is dropped");
      status.removeMember(name);
      m_connectionOrder.erase(std::remove(m_connectionOrder.begin(), m_connectionOrder.end(), name),
                              m_connectionOrder.end());
      // The check in fits sees this variable by reference, so the text must be rebuilt after each
      // removal or the loop would go on dropping entries.
      text = Json::writeString(writer, status);
    }
  }
  if (!items.SetValue("ConnectionStatus", text, error)) WriteLog(L"GetConnectionStatus: " + AnsiToWide(error));
}

void CZTConfig::PublishState(int state, const std::wstring& description) { PublishState(true, state, description); }

// The item is written before the notice goes out, so a caller that reads it on being told finds
// the new state; when the write fails, no notice is sent to the port.
void CZTConfig::PublishState(bool agentdesk, int state, const std::wstring& description) {
  const char* name = agentdesk ? "AgentdeskState" : "CustomerdeskState";
  Json::Value json(Json::objectValue);
  json["PID"] = std::to_string(GetCurrentProcessId());
  json["State"] = std::to_string(state);
  if (!description.empty()) json["Des"] = WideToUtf8(description);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string text = Json::writeString(writer, json);
  CZTExternalConfig& items = GetExternalConfig();
  std::string error;
  CZTExternalConfigItem* item = items.FindItem(name);
  // Tested ahead of SetValue because a refusal there would lose the state along with the
  // description. Without a description there is nothing to shorten, and the text goes to SetValue
  // as it is.
  if (item && !item->Validate(text, error) && json.isMember("Des")) {
    // The state counts more than its description: publish it without the text that did not fit.
    WriteLog(L"PublishState: description too long for " + AnsiToWide(name) + L", published without it");
    json.removeMember("Des");
    text = Json::writeString(writer, json);
  }
  if (!items.SetValue(name, text, error)) {
    WriteLog(L"PublishState: " + AnsiToWide(error));
    return;
  }
  unsigned port = 0;
  const std::string portText = items.GetValue("ListenPort");
  if (!portText.empty()) {
    port = static_cast<unsigned>(WStrToInt(AnsiToWide(portText)));
    // The range is checked before the cast: 70000 cut to 16 bits would become port 4464 and the
    // notice would go to some other program. An empty ListenPort means nobody to tell and is
    // passed over without a log line.
    if (port == 0 || port > 65535 || !SendCallerNotice(static_cast<uint16_t>(port), name)) {
      WriteLog(L"PublishState: the caller's server on port " + AnsiToWide(portText) + L" was not told");
    }
  }
}

// A state of 0 and an absent or unreadable item look the same to the caller.
int CZTConfig::GetPeerState(bool own) {
  Json::Value json;
  std::string error;
  if (!GetExternalConfig().GetJson(own ? "AgentdeskState" : "CustomerdeskState", json, error)) return 0;
  if (!json.isObject() || !json.isMember("State")) return 0;
  const Json::Value& state = json["State"];
  // PublishState writes the number as a string; a plain JSON integer is accepted as well, for
  // other writers of the item.
  if (state.isString()) return WStrToInt(AnsiToWide(state.asString()));
  if (state.isInt()) return state.asInt();
  return 0;
}
