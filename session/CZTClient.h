// One party's profile: the agent's own (the hub's) or a remote party's (each unit's). Ids,
// names, company and phone data, appraisal counters, the party's folders, session ids, token,
// flags, the in-chat transfer chunk size and the agent's tunnel login state, and the
// self-description items that agents and customer programs exchange.
//
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "session/ZTAgentRights.h"

class CZTClient {
 public:
  using Items = std::map<std::wstring, std::wstring>;

  // The chunk sizes a peer may ask for in "transfer_per_size".
  static constexpr int kMinTransferPerSize = 1024;
  static constexpr int kMaxTransferPerSize = 262144;
  static constexpr size_t kPermissionFlagCount = 20;
  // The last permission flag of a peer's profile marks a mobile client.
  static constexpr size_t kMobileFlag = kPermissionFlagCount - 1;

  // One of the vendor's problem types; parentId is "0" for a top-level type.
  struct ProblemType {
    std::wstring id;
    std::wstring name;
    std::wstring parentId;
  };

  struct NamedFile {
    std::wstring name;
    std::wstring path;
    std::wstring extra;
  };

  CZTClient();
  virtual ~CZTClient() = default;

  // Stores the account and creates the party's picture folder and the receive folder.
  void SetAccount(const std::wstring& account);
  void SetAccountAnsi(const std::string& account);
  void SetCompanyAndContact(const std::wstring& companyName, const std::wstring& contactName);

  std::wstring GetSendFilePath() const;
  std::wstring GetRecvFilePath() const;
  std::wstring GetDisplayName() const;
  bool IsFPrefixedAccount() const;
  // Replaces the list of problem types by a problem-type reply: its first line is skipped, every
  // later line "id:name in base64:parent id" is one type, lines of another shape are skipped.
  void SetProblemTypes(const std::vector<std::wstring>& replyLines);

  // Appends the self-description items, each after the item separator.
  void WritePeerInfo(std::wstring& text) const;
  void ReadPeerInfo(const Items& items);

  int GetLoginState() const { return m_loginState; }
  void SetLoginState(int state) { m_loginState = state; }
  std::wstring LookupListValue(const std::wstring& name) const;

  const std::wstring& GetAccount() const { return m_account; }
  const std::string& GetAccountAnsi() const { return m_accountAnsi; }
  const std::wstring& GetContactName() const { return m_contactName; }
  const std::wstring& GetImageFolder() const { return m_imageFolder; }
  const std::wstring& GetReceiveFolder() const { return m_receiveFolder; }
  // The emotion folder, set and created the first time it is needed.
  const std::wstring& EnsureEmotionFolder();
  const std::wstring& GetEmotionFolder() const { return m_emotionFolder; }
  bool IsMobileClient() const { return m_permissions[kMobileFlag]; }
  // The agent works with a CRM server (either CRM version).
  bool IsCrmMode() const { return m_permissions[13] || m_permissions[14]; }
  void SetMobileClient(bool on) { m_permissions[kMobileFlag] = on; }

  uint16_t m_protocolVersion = 0;
  std::wstring client_id;
  std::wstring company_id;
  std::wstring login_name;
  std::wstring m_companyHostPrefix;
  std::wstring m_signInPassword;
  std::wstring chat_id;
  std::wstring m_serviceId;
  bool bWithPassword = false;
  int transfer_per_size;
  int run_as_service = 6;
  std::wstring company_name;
  std::wstring real_name;
  std::wstring work_num;
  std::wstring phone;
  std::wstring mobile;
  std::wstring good_service_count;
  std::wstring medium_service_count;
  std::wstring bad_service_count;
  std::wstring picture_url;
  std::wstring picture_date;
  std::wstring rank;
  std::array<bool, kPermissionFlagCount> m_permissions{};
  bool showchat = true;
  std::array<std::wstring, 5> m_crmTexts;
  std::wstring sessionid;
  std::wstring token;
  std::vector<NamedFile> m_namedFiles;
  std::vector<ProblemType> m_problemTypes;

  // What the main window reads of the agent's own profile: the rights the web API grants, the
  // layout variant, and the online-state code the agent chose (0 free, 2 hidden, 3 away, ...).
  struct AgentRights {
    bool ask = false;
    bool remote = false;
    bool visit = false;
    bool callCenter = false;
    bool connectCustomers = false;
    bool connectByIdBarred = false;
    bool noBindCompany = false;
    // Tickets for web visitors' chats.
    bool ticket = false;
  };
  AgentRights m_rights;
  // The agent may offer the customer online payment when the service period has ended.
  bool m_onlinePayment = false;
  // The customer's own CRM page is shown beside the support chat.
  bool m_externalCrm = false;
  bool m_alternativeLayout = false;
  bool m_orderOptions = false;
  unsigned char m_crmMode = 0;
  int m_onlineState = 0;
  // The files of the program's "CommonFiles" folder, by name.
  std::vector<std::wstring> m_commonFiles;
  // The rights of the vendor's agents, from the main window's rights request.
  ZTAgentRights m_agentRights;

 private:
  std::wstring m_imageFolder;
  std::wstring m_emotionFolder;
  std::wstring m_receiveFolder;
  std::wstring m_contactName;
  std::wstring m_account;
  std::string m_accountAnsi;
  int m_loginState = 0;
};

// <program folder>UserData\<account>\Image\ and <program folder>emotion\<account>\.
void GetAccountImageFolder(const std::wstring& account, std::wstring& folder);
void GetAccountEmotionFolder(const std::wstring& account, std::wstring& folder);
std::wstring FormatInt64(long long value);
bool TextDiffers(const std::wstring& a, const std::wstring& b);
