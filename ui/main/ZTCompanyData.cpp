/*
 * Builds the JSON bodies for the CRM server and turns CRM and vendor replies into plain records.
 * Bodies are joined from fixed pieces, with ids, names and other texts passed through JsonText; an
 * id list starts with an opening piece, grows through AppendId and ends with CloseList. The
 * readers share ParseObject, Member and ArrayMember, which absorb wrong types, and differ in
 * decoding: CRM strings are UTF-8, vendor strings go through the system code page, some also
 * through base64. Both company readers append to the caller's vector without clearing it.
 */
#include "ui/main/ZTCompanyData.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

namespace ztcompany {

const wchar_t* const kGetOpen = L"{\"companyid\":\"";
const wchar_t* const kGetClose = L"\",\"type\":\"get\"}";
const wchar_t* const kVendorIdsClose = L"\"}";

std::wstring JsonText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\b': out += L"\\b"; break;
      case L'\f': out += L"\\f"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (c < 0x20) {
          wchar_t escaped[8];
          std::swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The comma follows the last id too, until CloseList cuts it. An empty id adds just its comma,
// which is enough for HasIds to return true.
void AppendId(std::wstring& list, const std::wstring& id) {
  list += JsonText(id);
  list += L',';
}

std::wstring CloseList(const std::wstring& list, const wchar_t* closing) {
  std::wstring out = list;
  if (!out.empty() && out.back() == L',') out.pop_back();
  return out + closing;
}

// The ids share one JSON string, not an array: 12 and 34 give {"companyid":"12,34","type":"get"}.
std::wstring CrmGetBody(const std::vector<std::wstring>& crmCompanyIds) {
  std::wstring list = kGetOpen;
  for (const std::wstring& id : crmCompanyIds) AppendId(list, id);
  if (!HasIds(list, kGetOpen)) return L"";
  return CloseList(list, kGetClose);
}

const wchar_t* QueryWord(int searchKind) {
  switch (searchKind) {
    case 0: return L"querycompany";
    case 2: return L"querycontact";
    case 3: return L"querymobile";
    // Kind 1 ends here as well. CrmQueryBody appends the word without a null check, so callers
    // must stop on null first.
    default: return nullptr;
  }
}

std::wstring CrmQueryBody(const wchar_t* queryWord, const std::wstring& text) {
  return std::wstring(L"{\"type\":\"") + queryWord + L"\",\"querycontent\":\"" + JsonText(text) + L"\"}";
}

std::wstring CrmContactBody(const std::wstring& crmCompanyId, const std::wstring& contactName,
                            const std::wstring& crmContactId, const std::wstring& mobile) {
  return L"{\"companyid\":\"" + JsonText(crmCompanyId) + L"\",\"contactname\":\"" + JsonText(contactName) +
         L"\",\"cid\":\"" + JsonText(crmContactId) + L"\",\"contactmobile\":\"" + JsonText(mobile) +
         L"\",\"contactremark\":\"\",\"uniquenumber\":\"\"}";
}

namespace {

bool ParseObject(const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // Deeper nesting makes JsonCpp throw before the recursion can use up the call stack; the catch
  // below turns that into false.
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  } catch (const std::exception&) {
    return false;
  }
  // By default JsonCpp also accepts an array or a bare value as the root, but the readers list
  // member names, which needs an object.
  return root.isObject();
}

// A member of an object as a string; absent or of another type, empty.
std::string Member(const Json::Value& object, const char* name) {
  // JsonCpp's find throws on a value that is neither object nor null, and array elements reach
  // this point with any type.
  if (!object.isObject()) return std::string();
  const Json::Value* value = object.find(name, name + std::char_traits<char>::length(name));
  // Numbers are not converted: "cid":7 reads as empty, "cid":"7" as 7.
  return value && value->isString() ? value->asString() : std::string();
}

std::wstring FromUtf8(const std::string& text) { return Utf8ToWide(text); }
std::wstring FromAnsi(const std::string& text) { return AnsiToWide(text); }
std::wstring FromAnsiBase64(const std::string& text) { return Base64ToWStr(AnsiToWide(text)); }

// An array member; absent or of another type, an empty array.
const Json::Value& ArrayMember(const Json::Value& object, const char* name) {
  // Static because a reference to it is returned; a local would be gone before the caller's loop
  // starts.
  static const Json::Value empty(Json::arrayValue);
  if (!object.isObject()) return empty;
  const Json::Value* value = object.find(name, name + std::char_traits<char>::length(name));
  return value && value->isArray() ? *value : empty;
}

}  // namespace

bool ReadCrmCompanies(const std::string& reply, std::vector<CrmCompany>& companies) {
  Json::Value root;
  if (!ParseObject(reply, root)) return false;
  // JsonCpp keeps members sorted by their bytes, so "10" comes before "9". Each name exists, so
  // root[name] inserts nothing.
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& member = root[name];
    CrmCompany company;
    company.crmId = FromUtf8(name);
    static constexpr char kCompany[] = "company";
    // The size without the terminator, 7, is the length of the key. A member that is no object
    // still gives a company, with its id alone.
    const Json::Value* info = member.isObject() ? member.find(kCompany, kCompany + sizeof kCompany - 1) : nullptr;
    if (info) company.name = FromUtf8(Member(*info, "companyname"));
    for (const Json::Value& element : ArrayMember(member, "contactor")) {
      CrmContactor contactor;
      // An element that is no object still becomes a contactor, with 0 members and empty texts, so
      // positions match the array.
      contactor.members = element.isObject() ? element.size() : 0;
      contactor.cid = FromUtf8(Member(element, "cid"));
      contactor.realName = FromUtf8(Member(element, "crealname"));
      contactor.mobile = FromUtf8(Member(element, "cmobile"));
      contactor.remark = FromUtf8(Member(element, "cremark"));
      company.contactors.push_back(std::move(contactor));
    }
    companies.push_back(std::move(company));
  }
  return true;
}

bool ReadCrmAddedContact(const std::string& reply, std::wstring& cid) {
  Json::Value root;
  if (!ParseObject(reply, root)) return false;
  // A reply object without a string "cid" still returns true and empties cid, so callers must
  // check the text as well.
  cid = FromUtf8(Member(root, "cid"));
  return true;
}

bool ReadVendorCompanies(const std::wstring& item, std::vector<VendorCompany>& companies) {
  Json::Value root;
  // JsonCpp parses bytes, so the wide item is narrowed through the code page and FromAnsi widens
  // its strings the same way.
  if (!ParseObject(WideToAnsi(item), root)) return false;
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& member = root[name];
    VendorCompany company;
    company.id = FromAnsi(name);
    company.name = FromAnsiBase64(Member(member, "companyName"));
    company.dueTime = FromAnsi(Member(member, "DueTime"));
    for (const Json::Value& element : ArrayMember(member, "custInfo")) {
      VendorContact contact;
      contact.contactId = FromAnsi(Member(element, "cId"));
      contact.realName = FromAnsiBase64(Member(element, "realName"));
      contact.phone = FromAnsi(Member(element, "phoneNumber"));
      for (const Json::Value& pair : ArrayMember(element, "uniqueidInfo")) {
        if (!pair.isArray()) continue;
        const Json::Value& id = pair[0u];
        // A missing note becomes a null value, so ["77"] gives id 77 with an empty note. The
        // temporary lives as long as the reference bound to it.
        const Json::Value& note = pair.size() > 1 ? pair[1u] : Json::Value();
        contact.uniqueIds.emplace_back(id.isString() ? FromAnsi(id.asString()) : std::wstring(),
                                       note.isString() ? FromAnsiBase64(note.asString()) : std::wstring());
      }
      company.contacts.push_back(std::move(contact));
    }
    companies.push_back(std::move(company));
  }
  return true;
}

}  // namespace ztcompany
