// The company and contact data of the contact lists as the servers exchange it: the JSON bodies
// posted to the customer's CRM server ("/companyinfo", "/contact"), and the readers of the CRM
// server's and the vendor's company replies.
//
// Every text put into a body is written as the content of a JSON string, so no name, id or
// number from a reply or from the agent can change the body's shape. The readers never throw:
// a reply that is no JSON object reads as no company, a member of the wrong type as an empty
// value, and their strings come out as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ztcompany {

// The pieces of the bodies.
extern const wchar_t* const kGetOpen;        // {"companyid":"
extern const wchar_t* const kGetClose;       // ","type":"get"}
extern const wchar_t* const kVendorIdsClose; // "}

// The text as the content of a JSON string: quotation mark, reverse solidus and control
// characters escaped.
std::wstring JsonText(const std::wstring& text);

// A list of ids being built: each id (escaped) and a comma after the opening piece.
void AppendId(std::wstring& list, const std::wstring& id);
// Whether the list holds an id after its opening piece.
inline bool HasIds(const std::wstring& list, const wchar_t* opening) {
  return list.size() > std::wstring(opening).size();
}
// The last comma cut off and the closing piece appended.
std::wstring CloseList(const std::wstring& list, const wchar_t* closing);

// A get body of the CRM company ids; empty without ids.
std::wstring CrmGetBody(const std::vector<std::wstring>& crmCompanyIds);
// The query word of a search kind (0 company name, 2 contact name, 3 mobile); null for others.
const wchar_t* QueryWord(int searchKind);
std::wstring CrmQueryBody(const wchar_t* queryWord, const std::wstring& text);
std::wstring CrmContactBody(const std::wstring& crmCompanyId, const std::wstring& contactName,
                            const std::wstring& crmContactId, const std::wstring& mobile);

// One contact person of a CRM reply.
struct CrmContactor {
  std::wstring cid, realName, mobile, remark;
  size_t members = 0;  // how many members its object has
};
// One company member of a CRM reply.
struct CrmCompany {
  std::wstring crmId;  // the member name
  std::wstring name;   // "company" / "companyname"
  std::vector<CrmContactor> contactors;
};
// The company members of a CRM reply (UTF-8) in ascending order of their names; false when
// the reply is no JSON object.
bool ReadCrmCompanies(const std::string& reply, std::vector<CrmCompany>& companies);
// The "cid" of the reply to an added contact; false when the reply is no JSON object.
bool ReadCrmAddedContact(const std::string& reply, std::wstring& cid);

// One contact object of a vendor "custInfo" array, base64 values decoded.
struct VendorContact {
  std::wstring contactId;  // "cId"
  std::wstring realName;   // "realName"
  std::wstring phone;      // "phoneNumber"
  std::vector<std::pair<std::wstring, std::wstring>> uniqueIds;  // unique id, note
};
// One company member of a vendor JSON item, base64 values decoded.
struct VendorCompany {
  std::wstring id;       // the member name
  std::wstring name;     // "companyName"
  std::wstring dueTime;  // "DueTime"
  std::vector<VendorContact> contacts;
};
// The company members of a vendor JSON item (wide text read through the system code page) in
// ascending order of their names; false when the item is no JSON object.
bool ReadVendorCompanies(const std::wstring& item, std::vector<VendorCompany>& companies);

}  // namespace ztcompany
