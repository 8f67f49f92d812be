// The process-wide start parameters: the switches of the command line and the fields of a start
// link ("zidevereve://..."). A running instance parses the command lines that later starts hand
// over to it, so parsing replaces the fields of an earlier link.
//
// Used on the main thread.
#pragma once

#include <string>

class CZTStartupParam {
 public:
  static CZTStartupParam& GetInstance();

  CZTStartupParam() = default;

  // Reads "-URL=" with a start link, "-custominfo=", "-autorun" and "-relogin" from a whole
  // command line (the program item first, or only the switches). Other items are left alone.
  void ParseCommandLine(const std::wstring& commandLine);

  // Reads a start link: a leading double quote and the scheme "zidevereve://" (any letter case)
  // are cut off where they stand, then a trailing double quote and a trailing "/"; the rest is
  // split at "&" into "key=value" items. "user_unique_id" and "custom_info" are taken as they
  // are; "imparam" is base64 of a JSON object whose members "username", "usertoken", "action",
  // "uniqueid", "connecttoken" and "sessionid" are read. The fields of an earlier link are
  // cleared first. False, logged, for a link longer than 8192 characters or one without items; a
  // bad item is logged and skipped.
  bool ParseStartUrl(const std::wstring& link);

  bool IsRelogin() const { return m_relogin; }
  bool IsAutorun() const { return m_autorun; }
  const std::wstring& GetCustomInfo() const { return m_customInfo; }
  // From the link; readers clear them once used.
  const std::wstring& GetCustomerId() const { return m_customerId; }
  const std::wstring& GetUserName() const { return m_userName; }
  // The usertoken deciphered (a token not in the enciphered form is kept as it came).
  const std::wstring& GetPassword() const { return m_password; }
  const std::wstring& GetAction() const { return m_action; }
  const std::wstring& GetUniqueId() const { return m_uniqueId; }
  const std::wstring& GetConnectToken() const { return m_connectToken; }
  const std::wstring& GetSessionId() const { return m_sessionId; }

  void SetCustomerId(const std::wstring& value) { m_customerId = value; }
  void SetAction(const std::wstring& value) { m_action = value; }
  void SetUniqueId(const std::wstring& value) { m_uniqueId = value; }
  void SetConnectToken(const std::wstring& value) { m_connectToken = value; }
  void SetSessionId(const std::wstring& value) { m_sessionId = value; }

  static constexpr const wchar_t* kScheme = L"zidevereve://";

  // The text with the value of every "imparam=" item replaced, so that a command line can be
  // logged without the user's token.
  static std::wstring MaskStartLink(const std::wstring& text);

 private:
  void ClearLinkFields();
  void ReadImParam(const std::wstring& base64);

  bool m_relogin = false;
  bool m_autorun = false;
  std::wstring m_customInfo;
  std::wstring m_customerId;
  std::wstring m_userName;
  std::wstring m_password;
  std::wstring m_action;
  std::wstring m_uniqueId;
  std::wstring m_connectToken;
  std::wstring m_sessionId;
};
