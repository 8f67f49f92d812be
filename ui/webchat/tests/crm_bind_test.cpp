// The CRM bind dialog's pieces that need no page: the window.external object as a page's script
// reaches it, the company name the page percent-encodes, and the CRM page's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CZTConfig.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"
#include "ui/webchat/CZTJSDispatch.h"
#include "ui/webchat/CZTServiceRecordDlg.h"
#include "webchat_fixture.h"

namespace {

// Covers the CRM bind dialog without loading a page. Script calls are fed to the dispatch object
// as raw variants, and an owner that writes each call down as text shows what got through. Further
// tables check the decoding of percent-encoded names, the address as it is logged, and the page
// address and dialog size worked out from a client profile. The tests are mostly tables of input
// and expected result, so a new rule usually means a new row.
struct DispatchOwner : CZTJSDispatchCallback {
  std::vector<std::wstring> calls;
  void OnSearchCompany(const std::wstring& id, const std::wstring& name) override {
    calls.push_back(L"search|" + id + L"|" + name);
  }
  void OnCreateCompany(const std::wstring& name) override { calls.push_back(L"create|" + name); }
};

VARIANT Text(const std::wstring& text) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = text;
  return value;
}

// Every type but VT_I8 is stored through the 32-bit member, so 0xFFFFFFFF given as VT_UI4 is held
// as the bits of -1.
VARIANT Number(VARTYPE type, long long number) {
  VARIANT value;
  value.vt = type;
  if (type == VT_I8) {
    value.llVal = number;
  } else {
    value.lVal = static_cast<LONG>(number);
  }
  return value;
}

// One script call with the result it must return and the owner calls it must cause; an empty list
// means that nothing may reach the owner.
struct InvokeCase {
  const char* name;
  DISPID member;
  WORD flags;
  std::vector<VARIANT> arguments;  // in page order
  HRESULT result;
  std::vector<std::wstring> calls;
};

TEST(CrmBindDispatchTest, ThePagesCallsReachTheDialogOnlyWithTheirArguments) {
  // The dispatch object passes the name on still encoded; turning it into text is the job of
  // DecodePercentText.
  const std::wstring encoded = L"%E5%8D%8E%E6%98%9F";
  const InvokeCase cases[] = {
      {"create with a text", 1, DISPATCH_METHOD, {Text(L"新公司")}, S_OK, {L"create|新公司"}},
      {"create with 42", 1, DISPATCH_METHOD, {Number(VT_I4, 42)}, S_OK, {L"create|42"}},
      {"create with 0", 1, DISPATCH_METHOD, {Number(VT_INT, 0)}, S_OK, {L"create|"}},
      {"create with a negative unsigned", 1, DISPATCH_METHOD, {Number(VT_UI4, 0xFFFFFFFFll)}, S_OK, {L"create|-1"}},
      {"create with 8 bytes", 1, DISPATCH_METHOD, {Number(VT_I8, 0x100000007ll)}, S_OK, {L"create|7"}},
      {"create with a boolean", 1, DISPATCH_METHOD, {Number(VT_BOOL, 1)}, S_OK, {L"create|"}},
      {"create with two", 1, DISPATCH_METHOD, {Text(L"a"), Text(L"b")}, E_INVALIDARG, {}},
      {"create read only", 1, DISPATCH_PROPERTYGET, {Text(L"a")}, E_INVALIDARG, {}},
      {"search with 17", 2, DISPATCH_METHOD, {Number(VT_I4, 17), Text(encoded)}, S_OK, {L"search|17|" + encoded}},
      {"search with a text id", 2, DISPATCH_METHOD, {Text(L"c-9"), Text(L"n")}, S_OK, {L"search|c-9|n"}},
      {"search with a number for the name", 2, DISPATCH_METHOD, {Number(VT_I4, 17), Number(VT_I4, 3)}, E_INVALIDARG, {}},
      {"search with one", 2, DISPATCH_METHOD, {Number(VT_I4, 17)}, E_INVALIDARG, {}},
      {"another id", 3, DISPATCH_METHOD, {}, E_NOINTERFACE, {}},
  };
  // Numbers become text from their low 32 bits, so 0x100000007 arrives as 7 and an unsigned
  // 0xFFFFFFFF as -1, while 0 arrives as an empty name. The number of arguments must match
  // exactly, and a search accepts a number for its id but not for its name.
  for (const InvokeCase& c : cases) {
    // A new owner for each case keeps the calls of one row out of the next.
    DispatchOwner owner;
    CZTJSDispatch dispatch(&owner);
    // IDispatch takes its arguments last first, so a search written as 17, name has to be passed
    // as name, 17.
    std::vector<VARIANT> lastFirst(c.arguments.rbegin(), c.arguments.rend());
    DISPPARAMS params{};
    params.rgvarg = lastFirst.empty() ? nullptr : lastFirst.data();
    params.cArgs = static_cast<UINT>(lastFirst.size());
    VARIANT result;
    EXPECT_EQ(dispatch.Invoke(c.member, c.flags, &params, &result), c.result) << c.name;
    EXPECT_EQ(owner.calls, c.calls) << c.name;
    // The two known ids fill in the result even when the arguments are refused; for another id it
    // is left unchecked.
    if (c.member == 1 || c.member == 2) {
      EXPECT_EQ(result.vt, VT_BOOL) << c.name;
      EXPECT_EQ(result.boolVal, 1) << c.name;  // not the usual -1
    }
  }
}

TEST(CrmBindDispatchTest, NamesAreLookedUpExactly) {
  CZTJSDispatch dispatch(nullptr);
  DISPID ids[3] = {0, 0, 0};
  EXPECT_EQ(dispatch.GetIDsOfNames({L"JSCreateCompany", L"JSSearchCompany"}, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(dispatch.GetIDsOfNames({L"jscreatecompany"}, ids), DISP_E_UNKNOWNNAME);
  // The 1 from the successful lookup above is overwritten, so a failed lookup leaves no usable id
  // behind.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  // Starting from 5 shows that the count is really written although the call reports E_NOTIMPL.
  UINT count = 5;
  EXPECT_EQ(dispatch.GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  // Without a dialog a call does nothing and still succeeds.
  VARIANT name = Text(L"x");
  // One positional argument and no named ones; the call below also passes no place for a result.
  DISPPARAMS params{&name, nullptr, 1, 0};
  EXPECT_EQ(dispatch.Invoke(1, DISPATCH_METHOD, &params, nullptr), S_OK);
}

TEST(CrmBindDispatchTest, PercentEncodedNamesAreReadAsUtf8) {
  const struct {
    const wchar_t* encoded;
    const wchar_t* decoded;
  } cases[] = {
      {L"%E5%8D%8E%E6%98%9F", L"华星"},
      {L"Acme%20%26%20Sons", L"Acme & Sons"},
      {L"plain", L"plain"},
      {L"100%25", L"100%"},
      {L"cut%E", L"cut%E"},    // an escape without its two digits stays as it is
      {L"50%zz", L"50%zz"},
      {L"%FF%FE", L"%FF%FE"},  // no UTF-8: the name as it came
      {L"", L""},
  };
  for (const auto& c : cases) {
    // Escapes are first turned into bytes and the bytes then read as UTF-8, so the three escapes
    // %E5%8D%8E make the single character 华. If the bytes are not valid UTF-8, the whole input
    // comes back unchanged.
    EXPECT_EQ(CZTCrmBindUserDlg::DecodePercentText(c.encoded), c.decoded) << c.encoded;
  }
}

TEST(ServiceRecordLogTest, ThePassPhraseValueIsLeftOutOfTheLoggedAddress) {
  const struct {
    const wchar_t* address;
    const wchar_t* logged;
  } cases[] = {
      {L"http://h/p.php?UserName=a&PassPhrase=T&ClientID=1", L"http://h/p.php?UserName=a&PassPhrase=&ClientID=1"},
      {L"http://h/p.php?PassPhrase=T", L"http://h/p.php?PassPhrase="},
      {L"http://h/p.php?MyPassPhrase=x&PassPhrase=T&PassPhrase=U", L"http://h/p.php?MyPassPhrase=x&PassPhrase=&PassPhrase="},
      {L"http://h/p.php?a=1", L"http://h/p.php?a=1"},
  };
  // Only the value goes, up to the next & or the end, and the parameter's name stays. The name
  // must match as a whole, so MyPassPhrase keeps its value, and a repeated parameter is emptied
  // each time.
  for (const auto& c : cases) EXPECT_EQ(CZTServiceRecordDlg::LoggedAddress(c.address), c.logged) << c.address;
}

class CrmBindAddressTest : public webchat_test::WindowTest {};

TEST_F(CrmBindAddressTest, TheAddressCarriesTheLoginEncodedAndTheSizeComesFromTheProfile) {
  // The stored account belongs to agent01, so a profile with another login, such as nobody, gets
  // crmname and pwd with empty values.
  CZTConfig::GetInstance().SetCrmAccount(L"agent01", L"crm user", L"0cc175b9c0f1b6a831c399e269772661");
  const struct {
    const wchar_t* base;
    const wchar_t* code;
    const wchar_t* login;
    const wchar_t* expected;
  } cases[] = {
      {L"http://crm/bind.php", L"C0DE", L"agent01", L"http://crm/bind.php?supportname=agent01&authcode=C0DE"},
      {L"http://crm/bind.php?x=1", L"C0DE", L"agent01", L"http://crm/bind.php?x=1&supprotname=agent01&authcode=C0DE"},
      {L"http://crm/bind.php", L"", L"agent01",
       L"http://crm/bind.php?supportname=agent01&crmname=crm+user&pwd=0cc175b9c0f1b6a831c399e269772661"},
      {L"http://crm/bind.php", L"", L"nobody", L"http://crm/bind.php?supportname=nobody&crmname=&pwd="},
      // A value cannot add parameters of its own.
      {L"http://crm/bind.php", L"c&pwd=x#", L"a b&c", L"http://crm/bind.php?supportname=a+b%26c&authcode=c%26pwd%3Dx%23"},
  };
  // A code in the profile selects the authcode form; without one the address carries crmname and
  // pwd. A base that already has a query is continued with & instead of a second question mark.
  for (const auto& c : cases) {
    // The dialog is given the profile's address, so the profile is declared first and destroyed
    // after it.
    CZTClient profile;
    profile.login_name = c.login;
    profile.m_crmTexts[CZTCrmBindUserDlg::kPageAddressText] = c.base;
    profile.m_crmTexts[CZTCrmBindUserDlg::kAuthCodeText] = c.code;
    CZTCrmBindUserDlg dialog(nullptr, &profile);
    EXPECT_EQ(dialog.BuildPageAddress(), c.expected);
  }
  const struct {
    const wchar_t* width;
    const wchar_t* height;
    int dialogWidth;
    int dialogHeight;
  } sizes[] = {
      {L"400", L"300", 406, 350},
      {L"380", L"", 386, CZTCrmBindUserDlg::kDefaultPageHeight + 50},
      {L"-5", L"abc", CZTCrmBindUserDlg::kDefaultPageWidth + 6, CZTCrmBindUserDlg::kDefaultPageHeight + 50},
      {L"99999999", L"0", CZTCrmBindUserDlg::kDefaultPageWidth + 6, CZTCrmBindUserDlg::kDefaultPageHeight + 50},
  };
  // The dialog adds 6 to the page's width and 50 to its height, so 400 by 300 gives 406 by 350.
  // Empty, negative, zero, non-numeric or far too large values fall back to the default, each side
  // on its own: a width of 380 is kept beside an empty height.
  for (const auto& s : sizes) {
    CZTClient profile;
    profile.m_crmTexts[CZTCrmBindUserDlg::kPageWidthText] = s.width;
    profile.m_crmTexts[CZTCrmBindUserDlg::kPageHeightText] = s.height;
    CZTCrmBindUserDlg dialog(nullptr, &profile);
    EXPECT_EQ(dialog.GetDialogWidth(), s.dialogWidth) << s.width;
    EXPECT_EQ(dialog.GetDialogHeight(), s.dialogHeight) << s.height;
  }
}

}  // namespace
