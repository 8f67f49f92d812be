/*
 * Fills and reads one party's profile and turns it into text items for the other side and back.
 * SetAccount comes first, because the folders and the display name are built from the account.
 * WritePeerInfo and ReadPeerInfo are the two ends of one exchange and must agree on the item
 * names. The send and receive paths are read from the shared CZTConfig at each call, with the
 * folder stored by SetAccount as the fallback.
 */
#include "session/CZTClient.h"

#include "foundation/CZTConfig.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace {

// Permission flags at construction: after-service form, CRM mode, ticket feature and the others
// the web login sets.
constexpr std::array<bool, CZTClient::kPermissionFlagCount> kInitialPermissions = {
    false, false, true, true, false, true, false, false, true, false,
    false, false, false, false, false, false, false, false, false, false};

std::wstring Value(const CZTClient::Items& items, const wchar_t* key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

}  // namespace

// The chunk size starts as the configured one and stays so until ReadPeerInfo accepts another.
// Flags 13, 14 and 19 start false, so a new profile is neither in CRM mode nor mobile.
CZTClient::CZTClient() : transfer_per_size(CZTConfig::GetInstance().GetPerTransferSize()) {
  m_permissions = kInitialPermissions;
}

void GetAccountImageFolder(const std::wstring& account, std::wstring& folder) {
  folder = GetModuleFolder() + L"UserData\\" + account + L"\\Image\\";
}

void GetAccountEmotionFolder(const std::wstring& account, std::wstring& folder) {
  folder = GetModuleFolder() + L"emotion\\" + account + L"\\";
}

std::wstring FormatInt64(long long value) { return std::to_wstring(value); }

bool TextDiffers(const std::wstring& a, const std::wstring& b) { return a != b; }

// Keeps the wide and the ANSI form of the account in step. When no receive folder is configured,
// the default beside the program is also written to the configuration, so later profiles find it
// there.
void CZTClient::SetAccount(const std::wstring& account) {
  m_account = account;
  m_accountAnsi = WideToAnsi(account);
  GetAccountImageFolder(account, m_imageFolder);
  CreateDirectories(m_imageFolder);
  CZTConfig& config = CZTConfig::GetInstance();
  m_receiveFolder = config.GetRecvFilePath();
  if (m_receiveFolder.empty()) {
    m_receiveFolder = FormatWStr(L"%lsReceivedFiles\\", GetModuleFolder().c_str());
    config.SetRecvFilePath(m_receiveFolder);
  }
  CreateDirectories(m_receiveFolder);
}

void CZTClient::SetAccountAnsi(const std::string& account) { SetAccount(AnsiToWide(account)); }

// Base64 contains no colon, so an encoded name cannot upset the split into three parts. An empty
// reply just clears the list.
void CZTClient::SetProblemTypes(const std::vector<std::wstring>& replyLines) {
  m_problemTypes.clear();
  for (size_t i = 1; i < replyLines.size(); ++i) {
    std::vector<std::wstring> parts;
    SplitString(replyLines[i], L":", parts);
    if (parts.size() != 3) continue;
    m_problemTypes.push_back({parts[0], Base64ToWStr(parts[1]), parts[2]});
  }
}

void CZTClient::SetCompanyAndContact(const std::wstring& companyName, const std::wstring& contactName) {
  company_name = companyName;
  m_contactName = contactName;
}

std::wstring CZTClient::GetSendFilePath() const {
  const std::wstring configured = CZTConfig::GetInstance().GetSendFilePath();
  return configured.empty() ? m_receiveFolder : configured;
}

std::wstring CZTClient::GetRecvFilePath() const {
  const std::wstring configured = CZTConfig::GetInstance().GetRecvFilePath();
  return configured.empty() ? m_receiveFolder : configured;
}

// The path is built once and then kept, so the account must be set before the first call.
const std::wstring& CZTClient::EnsureEmotionFolder() {
  if (m_emotionFolder.empty()) {
    GetAccountEmotionFolder(m_account, m_emotionFolder);
    CreateDirectories(m_emotionFolder);
  }
  return m_emotionFolder;
}

bool CZTClient::IsFPrefixedAccount() const { return !m_account.empty() && m_account[0] == L'f'; }

// A real name wins; then an account beginning with "f" shows the login name, and others show the
// contact with the account, or the account alone. Each part ends with a space and the last space
// is dropped: company "Shop", contact "desk" and account "100" give "Shop desk(100)".
std::wstring CZTClient::GetDisplayName() const {
  std::wstring name;
  if (!company_name.empty()) name += company_name + L" ";
  if (!real_name.empty()) {
    name += real_name + L" ";
  } else if (IsFPrefixedAccount()) {
    name += login_name + L" ";
  } else if (m_contactName.empty()) {
    name += m_account + L" ";
  } else {
    name += m_contactName + L"(" + m_account + L") ";
  }
  if (!name.empty() && name.back() == L' ') name.pop_back();
  return name;
}

// The names carry their colon here, while ReadPeerInfo looks them up without it. A new item needs
// an entry in both methods.
void CZTClient::WritePeerInfo(std::wstring& text) const {
  const std::wstring& sep = GetItemSeparator();
  const std::pair<const wchar_t*, std::wstring> items[] = {
      {L"client_id:", client_id},
      {L"company_id:", company_id},
      {L"run_as_service:", std::to_wstring(run_as_service)},
      {L"work_num:", work_num},
      {L"login_name:", login_name},
      {L"real_name:", real_name},
      {L"company_name:", company_name},
      {L"phone:", phone},
      {L"mobile:", mobile},
      {L"good_service_count:", good_service_count},
      {L"medium_service_count:", medium_service_count},
      {L"bad_service_count:", bad_service_count},
      {L"picture_url:", picture_url},
      {L"picture_date:", picture_date},
      {L"bWithPassword:", bWithPassword ? L"1" : L"0"},
      // The configured chunk size: what this program sends, not what a peer asked for.
      {L"transfer_per_size:", std::to_wstring(CZTConfig::GetInstance().GetPerTransferSize())},
      {L"showchat:", showchat ? L"1" : L"0"},
      {L"token:", token},
  };
  for (const auto& [key, value] : items) text += sep + key + value;
}

// A text item that is absent empties its field, so old values do not survive a new description. An
// absent showchat counts as true, because only "0" turns it off. A chunk size outside 1024 to
// 262144 is ignored: 512 leaves transfer_per_size as it was, 65536 replaces it.
void CZTClient::ReadPeerInfo(const Items& items) {
  const std::pair<const wchar_t*, std::wstring*> textItems[] = {
      {L"client_id", &client_id},
      {L"company_id", &company_id},
      {L"work_num", &work_num},
      {L"login_name", &login_name},
      {L"real_name", &real_name},
      {L"company_name", &company_name},
      {L"phone", &phone},
      {L"mobile", &mobile},
      {L"good_service_count", &good_service_count},
      {L"medium_service_count", &medium_service_count},
      {L"bad_service_count", &bad_service_count},
      {L"picture_url", &picture_url},
      {L"picture_date", &picture_date},
      {L"token", &token},
  };
  for (const auto& [key, field] : textItems) *field = Value(items, key);
  run_as_service = WStrToInt(Value(items, L"run_as_service"));
  bWithPassword = WStrToInt(Value(items, L"bWithPassword")) != 0;
  showchat = Value(items, L"showchat") != L"0";
  const int chunk = WStrToInt(Value(items, L"transfer_per_size"));
  if (chunk >= kMinTransferPerSize && chunk <= kMaxTransferPerSize) transfer_per_size = chunk;
}

// The first entry with the name wins; an unknown name gives an empty path.
std::wstring CZTClient::LookupListValue(const std::wstring& name) const {
  for (const NamedFile& file : m_namedFiles) {
    if (file.name == name) return file.path;
  }
  return std::wstring();
}
