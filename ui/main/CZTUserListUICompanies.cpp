// The companies of the contacts controller: the company tree of "_user_list" page by page with
// the contacts of each page, the names of the customer's CRM server in CRM mode, the company
// search with its dropdown "_search_list" and its result tree "_search_user_list", the lookups
// other windows make, and the contacts they save to the CRM server.
//
// Texts of the servers are shown as text; bodies sent carry them as JSON string content.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/CZTWindow.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/ZTCompanyData.h"

using namespace DuiLib;
using namespace ztcompany;

namespace {

// Passed to WriteLog by the handlers below; OnCrmCompanyInfo alone logs its parse failure under
// another tag.
constexpr const wchar_t* kLogTag = L"ui";
// Markup for the icon and gap in front of a company's name. Replacing the whole text of a
// company_name label drops both, so OnCrmCompanyInfo puts this prefix back before the new name.
constexpr const wchar_t* kCompanyRowPrefix = L"<i list_icon_a.png><x 10>";
constexpr UINT kSearchTimer = 1314;
// Wait between a change of the search text and the request. The timer handler reads m_searchText
// when it fires, so a burst of typing is searched with its latest text.
constexpr UINT kSearchDelayMs = 1500;
// Private message that CrmMailbox posts to its own window; OnWebResultReady and HandleMessage have
// to agree on it.
constexpr UINT kMsgCrmReady = 2133;
// Height of one hit in the dropdown. With the cap below, ten hits (250) just fit and an eleventh
// (275) is cut to the cap.
constexpr int kHitHeight = 25;
constexpr int kHitListMaxHeight = 250;

// Case-sensitive substring test. An empty text is found in every value, so callers see to it that
// the searched text isn't empty.
bool Contains(const std::wstring& value, const std::wstring& text) { return value.find(text) != std::wstring::npos; }

// Row labels read '<' and '{' as the start of markup. A zero-width space after each of them breaks
// the tag without a visible change, so "a<b" becomes four characters. The result is for display:
// comparisons and records use the raw text.
std::wstring ShownAsText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out += c;
    if (c == L'<' || c == L'{') out += L'\u200B';
  }
  return out;
}

// Does nothing when the manager, the row, its list element or the named label is missing, so
// callers can pass on a row the tree did not create. Without the tooltip flag an earlier tooltip
// is left as it was.
void SetRowLabel(CPaintManagerUI* manager, UserListNode* row, const wchar_t* name, const std::wstring& text,
                 bool tooltip) {
  if (!manager || !row || !row->listElement) return;
  CControlUI* label = manager->FindSubControlByName(row->listElement, name);
  if (!label) return;
  label->SetText(text.c_str());
  if (tooltip) label->SetToolTip(text.c_str());
}

// Lists are built as "a,b," with a comma after each id; this gives "a,b". An empty list stays
// empty, and no more than one comma is taken off.
std::wstring WithoutLastComma(std::wstring list) {
  if (!list.empty() && list.back() == L',') list.pop_back();
  return list;
}

// Adds the ids the contact lacks and removes none, even if the reply no longer names them. For an
// id already held, replaceNotes decides whether the reply's note or the held one wins. Empty ids
// are skipped.
void MergeUniqueIds(ZTCustomerInfo& contact, const VendorContact& from, bool replaceNotes) {
  for (const auto& [id, note] : from.uniqueIds) {
    if (id.empty()) continue;
    auto it = contact.uniqueIds.find(id);
    if (it == contact.uniqueIds.end()) {
      contact.uniqueIds.emplace(id, note);
    } else if (replaceNotes) {
      it->second = note;
    }
  }
}

// The list takes the new record as a raw pointer, and ClearContacts is what deletes it; the
// returned pointer is just borrowed.
ZTCustomerInfo* NewContact(std::list<ZTCustomerInfo*>& contacts) {
  auto* contact = new ZTCustomerInfo;
  contact->powerOn = false;
  contact->editable = false;
  contacts.push_back(contact);
  return contact;
}

// Compares addresses and does not look into the item, so it can be asked about a pointer whose
// object may already be deleted.
template <typename T>
bool Holds(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool Holds(const std::list<CZTGroup*>& list, const CZTGroup* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A company's contacts by contact id or CRM contact id, the first of each, for a reply that
// names thousands of them.
class ContactIndex {
 public:
  // Indexes the contacts the company has at this moment. A contact appended later without Add, or
  // one whose id changes, is not found under its new id, and clearing the company's contacts
  // leaves dead pointers here. Build it after ClearContacts and keep it no longer than one
  // company's part of a reply.
  ContactIndex(CZTGroup* company, bool crm) : m_company(company), m_crm(crm) {
    for (ZTCustomerInfo* contact : company->customers) Add(contact);
  }
  ZTCustomerInfo* Find(const std::wstring& id) const {
    if (id.empty()) return nullptr;
    auto found = m_contacts.find(id);
    return found == m_contacts.end() ? nullptr : found->second;
  }
  // emplace keeps an existing entry, so of two contacts with the same id the earlier one is found.
  // Contacts without an id stay out of the index.
  void Add(ZTCustomerInfo* contact) {
    const std::wstring& id = m_crm ? contact->crmContactId : contact->contactId;
    if (!id.empty()) m_contacts.emplace(id, contact);
  }
  // The contact of this id, or a new one of the company that carries it.
  ZTCustomerInfo* FindOrAdd(const std::wstring& id) {
    // An empty id finds nothing, so two persons without an id become two contacts instead of being
    // merged into one.
    if (ZTCustomerInfo* contact = Find(id)) return contact;
    ZTCustomerInfo* contact = NewContact(m_company->customers);
    (m_crm ? contact->crmContactId : contact->contactId) = id;
    Add(contact);
    return contact;
  }

 private:
  CZTGroup* m_company;
  bool m_crm;
  std::unordered_map<std::wstring, ZTCustomerInfo*> m_contacts;
};

// Hands the CRM client's "result ready" (a web worker) to the main thread through a message
// window of its own.
class CrmMailbox : public CZTInteractToWebCallback, public CZTWindowCallback {
 public:
  // A window's posted messages are handled by the thread that created it, so the mailbox has to be
  // constructed on the thread that is to run ProcessResults.
  explicit CrmMailbox(CZTInteractToCRM* client) : m_client(client) {
    // A function-local static registers the class once, however many mailboxes are made as clients
    // are replaced.
    static const bool registered = CZTWindow::RegisterWindowClass(nullptr, L"AgentdeskContactsCrmMailbox");
    (void)registered;
    m_window.SetCallback(this);
    // HWND_MESSAGE makes a message-only window: it is not visible and gets no broadcasts, but it
    // does receive posted messages.
    m_window.Create(0, L"AgentdeskContactsCrmMailbox", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
  }
  ~CrmMailbox() override { m_window.Destroy(); }
  // Runs on the worker. PostMessage returns without waiting for the window's thread, so no record
  // or control is touched from here.
  void OnWebResultReady() override { m_window.PostMessage(kMsgCrmReady, 0, 0); }
  bool PreTranslateMessage(MSG*) override { return false; }
  bool HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message != kMsgCrmReady) return message == WM_DESTROY;
    m_client->ProcessResults();
    return true;
  }

 private:
  // Borrowed from m_crm, which owns the client; SetCrmClient replaces the two together.
  CZTInteractToCRM* m_client;
  CZTWindow m_window;
};

}  // namespace

// ---- the CRM client ----

void CZTUserListUI::MakeCrmClient() {
  // Either the agent's flag or IsCrmMode() turns CRM mode on. The mode is read anew on each call,
  // while a client that already exists is kept with the login it was given.
  if (!m_agent) return;
  m_crmMode = m_agent->m_crmMode != 0 || m_agent->IsCrmMode();
  if (!m_crmMode || m_crm) return;
  auto crm = std::make_unique<CZTInteractToCRM>(m_agent->m_crmTexts[0], m_agent->m_crmTexts[1], this, false);
  const std::wstring& code = m_agent->m_crmTexts[2];
  const std::wstring& login = m_agent->login_name;
  // Without an authorization code the client logs in with the user and credential the
  // configuration holds for this login name; with a code, the stored ones are not read.
  if (code.empty()) {
    CZTConfig& config = CZTConfig::GetInstance();
    crm->SetPasswordLogin(login, config.GetCrmUser(login), config.GetCrmCredential(login));
  } else {
    crm->SetAuthCodeLogin(login, code);
  }
  SetCrmClient(std::move(crm));
}

// Takes over the client and gives it a mailbox of its own. A null client is allowed and leaves the
// controller with neither.
void CZTUserListUI::SetCrmClient(std::unique_ptr<CZTInteractToCRM> crm) {
  // The client goes before the mailbox because it holds the mailbox's address as its callback. The
  // other way round, a worker that finished in between would call a deleted object.
  m_crm.reset();
  m_crmMailbox.reset();
  m_crm = std::move(crm);
  if (!m_crm) return;
  auto mailbox = std::make_unique<CrmMailbox>(m_crm.get());
  m_crm->SetResultReadyCallback(mailbox.get());
  // Moving the unique_ptr does not move the mailbox, so the address registered one line earlier
  // stays valid.
  m_crmMailbox = std::move(mailbox);
}

// The stopped client stays in m_crm, so a later MakeCrmClient returns early and does not replace
// it.
void CZTUserListUI::StopCrm() {
  if (m_crm) m_crm->Stop();
}

// kind selects the handler in OnCrmResult; context and tag come back to that handler and tell it
// which step or which window the reply belongs to. False means nothing was sent, either for want
// of a client or because the client refused, and just the refusal is logged.
bool CZTUserListUI::PostCrm(int kind, int context, const wchar_t* path, const std::wstring& body,
                            const std::wstring& tag) {
  if (!m_crm) return false;
  if (!m_crm->PostRequest(kind, context, path, body, tag)) {
    WriteLog(L"crm post " + std::wstring(path) + L" of kind " + std::to_wstring(kind) + L" not sent", kLogTag);
    return false;
  }
  return true;
}

// Routes a reply by the kind given to PostCrm: 1 names a page of the tree, 2 belongs to the
// search, 3 to a lookup, 5 to a new contact and 6 to the recent contacts. Kind 4, the change of an
// existing contact, has no case, so its reply is dropped.
void CZTUserListUI::OnCrmResult(int result, int kind, int context, const std::string& text, const std::wstring& tag) {
  switch (kind) {
    case 0:
      // The CRM login of the account check.
      OnCrmLoginResult(result, context, text);
      break;
    case 1:
      OnCrmCompanyInfo(result, context, text);
      break;
    case 2:
      OnCrmSearchResult(result, context, text);
      break;
    case 3:
      OnCrmLookupResult(result, context, text);
      break;
    case 5:
      OnCrmContactAdded(result, text, tag);
      break;
    case 6:
      OnCrmRecentResult(result, text);
      break;
    default:
      break;
  }
}

// ---- records ----

void CZTUserListUI::ClearContacts(std::list<ZTCustomerInfo*>& contacts) {
  // Pointers to these contacts are dead afterwards. Rows and the ID list have to let go of them
  // first, which is what ForgetShownRecords does for the search records.
  for (ZTCustomerInfo* contact : contacts) delete contact;
  contacts.clear();
}

void CZTUserListUI::ClearGroupCompanies() {
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  for (auto& [id, companies] : m_groupCompanies) {
    for (CZTGroup* company : companies) delete company;
  }
  // The group ids go along with the companies. OnGroupCompanies drops a page whose group is not in
  // this map, so a late reply to a request made before the clearing is not added.
  m_groupCompanies.clear();
  // The index still points at deleted companies; marking it stale makes the next lookup rebuild it
  // before reading it.
  m_treeIndex.stale = true;
}

void CZTUserListUI::ClearGroupRecords() { m_companyGroups.clear(); }

void CZTUserListUI::ClearSearchCompanies() {
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  for (CZTGroup* company : m_searchCompanies) delete company;
  m_searchCompanies.clear();
  m_searchIndex.stale = true;
  // Tells a DeliverLookups walk that is still on the stack that the companies it copied have been
  // deleted.
  ++m_searchGeneration;
}

// Skips a stale index because its rebuild will pick the company up anyway. On a duplicate id the
// company indexed first keeps the entry, and empty ids get none.
void CZTUserListUI::IndexCompany(CompanyIndex& index, CZTGroup* company) const {
  if (index.stale) return;
  if (!company->groupId.empty()) index.byId.emplace(company->groupId, company);
  if (!company->customCompanyId.empty()) index.byCrmId.emplace(company->customCompanyId, company);
}

// An id that is new to the company and to the index is its entry; anything else (the company
// had another id, or another company has this one) makes the index stale.
void CZTUserListUI::SetCompanyId(CompanyIndex& index, CZTGroup* company, const std::wstring& id) {
  if (company->groupId == id) return;
  // Erasing the old entry would not do: another company with the old id may have lost to this one
  // in emplace, and a rebuild is what brings it forward. Example: "" to "7" with "7" unused adds
  // one entry, while "7" to "9" marks the index stale.
  if (!company->groupId.empty() || index.byId.count(id)) index.stale = true;
  company->groupId = id;
  if (!index.stale && !id.empty()) index.byId.emplace(id, company);
}

void CZTUserListUI::SetCrmCompanyId(CompanyIndex& index, CZTGroup* company, const std::wstring& crmId) {
  if (company->customCompanyId == crmId) return;
  // Both maps share one stale flag, so a changed CRM id also causes the map of company ids to be
  // built again.
  if (!company->customCompanyId.empty() || index.byCrmId.count(crmId)) index.stale = true;
  company->customCompanyId = crmId;
  if (!index.stale && !crmId.empty()) index.byCrmId.emplace(crmId, company);
}

// Rebuilds the index on demand, so any number of id changes between two lookups costs one pass.
// The search flag has to match the index passed in, since it decides which companies refill it;
// crm chooses the map that is read.
CZTGroup* CZTUserListUI::FindIndexed(CompanyIndex& index, bool search, bool crm, const std::wstring& id) const {
  if (id.empty()) return nullptr;
  if (index.stale) {
    index.byId.clear();
    index.byCrmId.clear();
    // Cleared before the loops, because IndexCompany does nothing while the flag is set.
    index.stale = false;
    if (search) {
      for (CZTGroup* company : m_searchCompanies) IndexCompany(index, company);
    } else {
      for (const auto& [group, companies] : m_groupCompanies) {
        for (CZTGroup* company : companies) IndexCompany(index, company);
      }
    }
  }
  const auto& map = crm ? index.byCrmId : index.byId;
  auto found = map.find(id);
  return found == map.end() ? nullptr : found->second;
}

// Looks through the companies of all groups at once. Although const, it may rebuild m_treeIndex.
CZTGroup* CZTUserListUI::FindCompany(const std::wstring& companyId) const {
  return FindIndexed(m_treeIndex, false, false, companyId);
}

CZTGroup* CZTUserListUI::FindCompanyByCrmId(const std::wstring& crmCompanyId) const {
  return FindIndexed(m_treeIndex, false, true, crmCompanyId);
}

// Walks the list, which is fine for a single question. Handlers that match a whole reply build a
// ContactIndex instead.
ZTCustomerInfo* CZTUserListUI::FindContact(const CZTGroup* company, const std::wstring& contactId) {
  if (!company || contactId.empty()) return nullptr;
  for (ZTCustomerInfo* contact : company->customers) {
    if (contact->contactId == contactId) return contact;
  }
  return nullptr;
}

ZTCustomerInfo* CZTUserListUI::FindContactByCrmId(const CZTGroup* company, const std::wstring& crmContactId) {
  if (!company || crmContactId.empty()) return nullptr;
  for (ZTCustomerInfo* contact : company->customers) {
    if (contact->crmContactId == crmContactId) return contact;
  }
  return nullptr;
}

CZTGroup* CZTUserListUI::FindSearchCompany(const std::wstring& companyId) const {
  return FindIndexed(m_searchIndex, true, false, companyId);
}

CZTGroup* CZTUserListUI::FindSearchCompanyByCrmId(const std::wstring& crmCompanyId) const {
  return FindIndexed(m_searchIndex, true, true, crmCompanyId);
}

// Returns a company in every case, creating one when the id is unknown. The new record belongs to
// m_searchCompanies, and its id is set before IndexCompany because the entry is made from what the
// record holds then.
CZTGroup* CZTUserListUI::SearchCompanyOfCrmId(const std::wstring& crmCompanyId) {
  if (CZTGroup* company = FindSearchCompanyByCrmId(crmCompanyId)) return company;
  auto* company = new CZTGroup;
  company->customCompanyId = crmCompanyId;
  company->ownGroup = false;
  m_searchCompanies.push_back(company);
  IndexCompany(m_searchIndex, company);
  return company;
}

// Searches the contacts of the tree, not those of the search, and returns the first that carries
// the id.
ZTCustomerInfo* CZTUserListUI::FindContactByUniqueId(const std::wstring& uniqueId) const {
  for (const auto& [group, companies] : m_groupCompanies) {
    for (CZTGroup* company : companies) {
      for (ZTCustomerInfo* contact : company->customers) {
        if (contact->uniqueIds.count(uniqueId)) return contact;
      }
    }
  }
  return nullptr;
}

// Fills the row from the record, so it has to run again after the record changes. Of several
// unique ids just the first entry and its note are shown; a contact without any leaves those two
// labels untouched.
void CZTUserListUI::SetContactLabels(ZTCustomerInfo* contact, bool tooltips, bool noteTooltip) {
  UserListNode* row = contact->row;
  if (!row || !row->listElement) return;
  SetRowLabel(m_paintManager, row, L"user_contacter", contact->contactName, tooltips);
  SetRowLabel(m_paintManager, row, L"user_phone", contact->phone, tooltips);
  if (!contact->uniqueIds.empty()) {
    const auto& first = *contact->uniqueIds.begin();
    SetRowLabel(m_paintManager, row, L"user_ID", first.first, false);
    SetRowLabel(m_paintManager, row, L"user_note", first.second, noteTooltip);
  }
  if (CControlUI* more = m_paintManager->FindSubControlByName(row->listElement, L"user_ID_more")) {
    // The control keeps a raw pointer to the contact, so the row has to be removed before the
    // contact is deleted.
    more->SetTag(reinterpret_cast<UINT_PTR>(contact));
  }
}

// The records shown in the search tree and the ID list go: neither may point at them.
void CZTUserListUI::ForgetShownRecords() {
  // The IsWindow test skips a list whose window is already gone.
  if (m_idList && IsWindow(m_idList->GetHWND())) m_idList->Close(1);
  m_idListRecord.uniqueIds = nullptr;
  if (m_searchResults) m_searchResults->RemoveAll();
  // Emptying the tree destroyed its nodes, so the pointers to them are reset. The records
  // themselves stay: a hit in the dropdown can still be picked afterwards.
  for (CZTGroup* company : m_searchCompanies) {
    company->groupNode = nullptr;
    for (ZTCustomerInfo* contact : company->customers) contact->row = nullptr;
  }
}

// ---- the company tree ----

void CZTUserListUI::OnGroupCompanies(bool success, const std::vector<std::wstring>& items) {
  // items holds the group id, the offset of the next page ("end" after the last one) and the page
  // as JSON.
  if (!success || items.size() < 3) return;
  auto companiesOfGroup = m_groupCompanies.find(items[0]);
  if (companiesOfGroup == m_groupCompanies.end()) return;
  auto recordAt = m_companyGroups.find(items[0]);
  CompanyGroupRecord* record = recordAt == m_companyGroups.end() ? nullptr : &recordAt->second;
  if (record) {
    record->nextOffset = items[1];
    UserListNode* groupRow = record->row;
    // The row that asks for more stands last in the group. It goes first, so that the new
    // companies follow the old ones directly; a new one is added below them if another page is
    // left.
    if (m_companies && groupRow && !groupRow->children.empty() && groupRow->children.back()->moreRow) {
      m_companies->RemoveNode(groupRow->children.back());
    }
  }
  std::vector<VendorCompany> page;
  if (!ReadVendorCompanies(items[2], page)) {
    WriteLog(L"company page of group " + items[0] + L": the reply is no JSON object", kLogTag);
    return;
  }
  UserListNode* groupRow = record ? record->row : nullptr;
  // Two lists grow side by side: vendor ids for the contacts request sent below, and CRM ids that
  // wait in m_pendingCrmIds until the contacts have arrived.
  std::wstring list = kGetOpen;
  m_pendingCrmIds = kGetOpen;
  for (const VendorCompany& from : page) {
    // The lookup covers all groups, so a company that is already known is updated, not created a
    // second time.
    CZTGroup* company = FindCompany(from.id);
    if (!company) {
      company = new CZTGroup;
      company->groupId = from.id;
      company->ownGroup = false;
      companiesOfGroup->second.push_back(company);
      IndexCompany(m_treeIndex, company);
    }
    company->groupName = from.name;
    // In CRM mode the vendor server's company name is the CRM company id. It serves as the name
    // too until OnCrmCompanyInfo brings the real one.
    if (m_crmMode) SetCrmCompanyId(m_treeIndex, company, from.name);
    company->dueTime = from.dueTime;
    if (m_companies && groupRow) {
      company->groupNode = m_companies->AddCompanyNode(true, false, ShownAsText(company->groupName), 1, groupRow,
                                                       true, false);
      SetRowLabel(m_paintManager, company->groupNode, L"service_time", company->dueTime, false);
    }
    AppendId(list, from.id);
    if (!company->customCompanyId.empty()) AppendId(m_pendingCrmIds, company->customCompanyId);
  }
  if (items[1] != L"end" && m_companies && groupRow) m_companies->AddCompanyNode(false, true, L"", 3, groupRow, true, false);
  // HasIds tells a list with ids from one that was just opened, so an empty page sends no request.
  if (HasIds(list, kGetOpen)) {
    // Disabled until the contacts arrive; OnCompanyContacts enables the tree again before it looks
    // at the outcome, so a failed reply does not leave it locked.
    if (m_companies) m_companies->SetEnabled(false);
    if (m_owner) m_owner->GetCompanyContacts(CloseList(list, kVendorIdsClose), 0);
  }
}

void CZTUserListUI::OnCompanyContacts(bool success, int context, const std::vector<std::wstring>& items) {
  if (m_companies) m_companies->SetEnabled(true);
  std::vector<VendorCompany> companies;
  if (success && !items.empty() && context == 0 && ReadVendorCompanies(items[0], companies)) {
    for (const VendorCompany& from : companies) {
      // Taken for one company at a time, so the lock is released between the companies of a long
      // reply.
      std::lock_guard<std::recursive_mutex> lock(m_recordLock);
      CZTGroup* company = FindCompany(from.id);
      if (!company) continue;
      ContactIndex contacts(company, false);
      for (const VendorContact& person : from.contacts) {
        ZTCustomerInfo* contact = contacts.FindOrAdd(person.contactId);
        contact->companyId = company->groupId;
        contact->companyName = company->groupName;
        contact->contactName = person.realName;
        // As with companies, the vendor's person name is the CRM contact id in CRM mode.
        // OnCrmCompanyInfo finds the contact by it and then overwrites contactName.
        if (m_crmMode) contact->crmContactId = person.realName;
        contact->phone = person.phone;
        // Has to come before the row is made: the row's last argument depends on how many ids the
        // contact has after the merge.
        MergeUniqueIds(*contact, person, true);
        if (m_companies && company->groupNode) {
          contact->row = m_companies->AddCompanyNode(false, true, L"", 2, company->groupNode, true,
                                                     contact->uniqueIds.size() > 1);
          SetContactLabels(contact, true, true);
        }
      }
    }
  }
  // Comes after the contacts so that the CRM's persons find them by crmContactId. It runs for a
  // failed contacts reply as well, which still gets the companies their names. Clearing the list
  // keeps the next contacts reply from asking again.
  if (m_crmMode && m_crm && HasIds(m_pendingCrmIds, kGetOpen)) {
    PostCrm(1, 0, L"/companyinfo", CloseList(m_pendingCrmIds, kGetClose));
    m_pendingCrmIds.clear();
  }
}

// Second step of a tree page in CRM mode: replaces the ids that stood in for names of companies
// and contacts with the CRM server's texts, in the records and in their rows.
void CZTUserListUI::OnCrmCompanyInfo(int result, int context, const std::string& reply) {
  if (result != 0 || reply.empty() || context != 0) return;
  std::vector<CrmCompany> companies;
  if (!ReadCrmCompanies(reply, companies)) return;
  try {
    for (const CrmCompany& from : companies) {
      std::lock_guard<std::recursive_mutex> lock(m_recordLock);
      CZTGroup* company = FindCompanyByCrmId(from.crmId);
      if (!company) continue;
      company->groupName = from.name;
      if (company->groupNode && company->groupNode->listElement) {
        if (CControlUI* name = m_paintManager->FindSubControlByName(company->groupNode->listElement, L"company_name")) {
          name->SetText((kCompanyRowPrefix + ShownAsText(from.name)).c_str());
          // The tooltip gets the raw name, the label the one with markup broken up.
          name->SetToolTip(from.name.c_str());
        }
      }
      ContactIndex contacts(company, true);
      for (const CrmContactor& person : from.contactors) {
        // An entry with fewer members is skipped whole; a contact already known under its id keeps
        // its values.
        if (person.members < 4) continue;
        ZTCustomerInfo* contact = contacts.Find(person.cid);
        if (!contact) {
          // A person the vendor server did not name: the contact gets a CRM id but no vendor
          // contact id and no unique ids.
          contact = new ZTCustomerInfo;
          contact->editable = false;
          contact->crmContactId = person.cid;
          if (m_companies && company->groupNode) {
            contact->row = m_companies->AddCompanyNode(false, true, L"", 2, company->groupNode, true, false);
          }
          company->customers.push_back(contact);
          contacts.Add(contact);
        }
        contact->companyId = company->groupId;
        contact->companyName = company->groupName;
        contact->contactName = person.realName;
        contact->phone = person.mobile;
        SetContactLabels(contact, true, false);
      }
    }
  } catch (...) {
    WriteLog(L"Get CompanyInfo Parse Fail exception", L"web");
  }
}

// Until this reply a recent contact holds the CRM company id in companyName and the CRM contact id
// in contactName. Both are matched against the reply and then overwritten with the real names, so
// a second reply normally finds nothing left to change.
void CZTUserListUI::OnCrmRecentResult(int result, const std::string& reply) {
  if (result != 0 || reply.empty()) return;
  std::vector<CrmCompany> companies;
  if (!ReadCrmCompanies(reply, companies)) return;
  if (!m_recentContacts) return;
  for (const CrmCompany& from : companies) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    for (ZTCustomerInfo* recent : *m_recentContacts) {
      if (recent->companyName != from.crmId) continue;
      recent->companyName = from.name;
      for (const CrmContactor& person : from.contactors) {
        if (person.cid != recent->contactName) continue;
        recent->crmContactId = person.cid;
        recent->phone = person.mobile;
        recent->contactName = person.realName;
        // contactName now holds a name, no longer an id, so comparing it with the remaining
        // persons would make no sense.
        break;
      }
    }
  }
  // The recent contacts' rows are the recent-contacts list's; it draws them again from the list.
  if (m_owner) m_owner->SaveRecentContacts(*m_recentContacts);
}

// The membership and class tests come before the cast: the tag is read as a UserListNode just for
// a list row that is in the tree.
void CZTUserListUI::LoadMoreCompanies(CControlUI* row) {
  if (!m_companies || !row || m_companies->GetItemIndex(row) < 0) return;
  if (!EqualNoCase(row->GetClass(), L"ListContainerElementUI")) return;
  auto* node = reinterpret_cast<UserListNode*>(row->GetTag());
  if (!node || !node->parent) return;
  for (const auto& [id, record] : m_companyGroups) {
    // The group is found by its row, the parent of the clicked one. nextOffset is what the last
    // page's reply left there.
    if (record.row == node->parent && m_owner) m_owner->GetGroupCompanies(id, record.nextOffset);
  }
}

// Starts the tree afresh. Rows go before the records they point to, and the group list is
// requested last, when nothing of the old state can mix with the reply.
void CZTUserListUI::Refresh() {
  ForgetShownRecords();
  if (m_companies) m_companies->RemoveAll();
  ClearGroupCompanies();
  ClearSearchCompanies();
  ClearGroupRecords();
  if (CControlUI* edit = Find(L"edit_search")) edit->SetText(L"在此输入要查询的信息");
  for (CControlUI* list : {static_cast<CControlUI*>(m_companies), static_cast<CControlUI*>(m_searchResults),
                           static_cast<CControlUI*>(m_searchHits)}) {
    if (!list) continue;
    if (auto* asList = static_cast<CListUI*>(list->GetInterface(L"List"))) asList->RemoveAll();
    list->SetVisible(false);
  }
  if (m_companies) m_companies->RemoveAll();
  if (m_owner) m_owner->GetCompanyGroups();
}

// ---- search ----

void CZTUserListUI::SetSearchRequest(int kind, const std::wstring& text) {
  m_hasSearchRequest = true;
  m_searchKind = kind;
  m_searchText = text;
}

void CZTUserListUI::OnCompanySearchNotify(TNotifyUI& msg) {
  const std::wstring type = msg.sType;
  if (EqualNoCase(type, DUI_MSGTYPE_TIMER)) {
    if (msg.wParam != kSearchTimer) return;
    // Killed on its first tick, so the search runs once and the next text change can start the
    // timer again.
    if (m_searchKindBox) m_paintManager->KillTimer(m_searchKindBox);
    if (m_hasSearchRequest) StartSearch(m_searchKind, m_searchText);
    return;
  }
  if (EqualNoCase(type, DUI_MSGTYPE_TEXTCHANGED)) {
    if (!m_hasSearchRequest) SetSearchRequest(0, L"");
    const std::wstring text = msg.pSender->GetText();
    // An emptied field brings the company tree back. State 0 together with the empty text makes
    // SearchReplyStart turn away a reply that is still on its way.
    if (text.empty()) {
      SetVisibleIf(L"_search_list", false);
      SetVisibleIf(L"_search_user_list", false);
      SetVisibleIf(L"_user_list", true);
      m_searchState = 0;
      m_searchText.clear();
      return;
    }
    m_searchText = text;
    const int selected = m_searchKindBox ? m_searchKindBox->GetCurSel() : 0;
    // The box's positions are the search kinds: 0 company name, 1 unique id, 2 contact name, 3
    // phone, 4 note. Without a selection (-1) the previous kind stays.
    if (selected >= 0 && selected <= 4) m_searchKind = selected;
    if (m_searchKindBox) m_paintManager->StartTimerUnlessRunning(m_searchKindBox, kSearchTimer, kSearchDelayMs);
    return;
  }
  if (EqualNoCase(type, DUI_MSGTYPE_ITEMSELECT) && m_searchHits) {
    CControlUI* hit = m_searchHits->GetItemAt(m_searchHits->GetCurSel());
    auto* company = hit ? reinterpret_cast<CZTGroup*>(hit->GetTag()) : nullptr;
    // The hit carries a raw pointer, so it is checked against the living companies before it is
    // used.
    if (!company || !Holds(m_searchCompanies, company)) return;
    const std::wstring text = hit->GetText();
    SetVisibleIf(L"_user_list", false);
    SetVisibleIf(L"_search_user_list", true);
    m_searchHits->SetVisible(false);
    if (m_searchResults) m_searchResults->RemoveAll();
    ResetSearchRows();
    ShowSearchCompany(company, text);
  }
}

void CZTUserListUI::StartSearch(int kind, const std::wstring& text) {
  // State 0 expects no reply, 1 expects one, and 2 means the text was searched again while one was
  // expected. A call in state 1 sends nothing; it leaves the new text to SearchReplyStart.
  if (m_searchState == 0) {
    m_searchState = 1;
  } else if (m_searchState == 1) {
    m_searchState = 2;
    return;
  }
  // Names and phones are the CRM server's in CRM mode, unique ids and notes the vendor server's.
  // Each search therefore starts at the server that knows the value, and a second request to the
  // other one fills in the rest.
  if (m_crmMode && (kind == 0 || kind == 2 || kind == 3)) {
    if (m_crm) PostCrm(2, kind, L"/companyinfo", CrmQueryBody(QueryWord(kind), text));
    return;
  }
  if (m_owner) m_owner->SearchCompanies(kind, text);
}

// Gate for both servers' replies; true means the reply may be shown. Example: "ab" is sent (state
// 1), "abc" is asked for meanwhile (state 2), the reply to "ab" is dropped and "abc" sent (state
// 1), and its reply passes. Passing resets the state to 0, so a second step has to set it to 1
// again.
bool CZTUserListUI::SearchReplyStart() {
  if (!m_hasSearchRequest || m_searchText.empty()) return false;
  if (m_searchState == 1) {
    m_searchState = 0;
    return true;
  }
  if (m_searchState == 2) {
    m_searchState = 0;
    StartSearch(m_searchKind, m_searchText);
  }
  return false;
}

void CZTUserListUI::AddSearchHit(const std::wstring& text, CZTGroup* company) {
  if (!m_searchHits) return;
  auto* hit = new CListLabelElementUI;
  hit->SetText(text.c_str());
  hit->SetTag(reinterpret_cast<UINT_PTR>(company));
  // The list owns a hit it accepted; one it refused still belongs to this method.
  if (!m_searchHits->Add(hit)) delete hit;
}

// Grows with the hits up to the cap: 4 hits give 100, 12 would need 300 and get 250. The flag
// decides whether an empty list is hidden or left open.
void CZTUserListUI::ShowSearchHits(bool hideWhenEmpty) {
  if (!m_searchHits) return;
  const int count = m_searchHits->GetCount();
  if (count == 0) {
    m_searchHits->SetVisible(!hideWhenEmpty);
    return;
  }
  m_searchHits->SetVisible(true);
  const int height = kHitHeight * count;
  m_searchHits->SetFixedHeight(height < kHitListMaxHeight + 1 ? height : kHitListMaxHeight);
}

// Has two roles by kind. For 0, 2 and 3 it is the first reply and finds the companies; for 1 and 4
// it is the second and adds names to what OnSearchResult has just found.
void CZTUserListUI::OnCrmSearchResult(int result, int kind, const std::string& reply) {
  if (!SearchReplyStart()) return;
  // Has to come before ClearContacts below, since rows and the ID list point at the contacts it
  // deletes.
  ForgetShownRecords();
  if (m_searchHits) m_searchHits->RemoveAll();
  if (result != 0 || reply.empty()) return;
  std::vector<CrmCompany> companies;
  if (!ReadCrmCompanies(reply, companies)) return;
  const std::wstring& text = m_searchText;
  std::wstring list;
  for (const CrmCompany& from : companies) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    CZTGroup* company = SearchCompanyOfCrmId(from.crmId);
    // For kinds 1 and 4 the contacts must stay: the vendor's reply has just given them the unique
    // ids that are matched below.
    if (kind != 1 && kind != 4) {
      ClearContacts(company->customers);
      list += from.crmId + L",";
    }
    company->groupName = from.name;
    if (kind == 0 && Contains(company->groupName, text)) AddSearchHit(company->groupName, company);
    ContactIndex contacts(company, true);
    for (const CrmContactor& person : from.contactors) {
      bool matched = false;
      if (kind == 2 && Contains(person.realName, text)) {
        // The matched value stands first, followed by a blank; ShowSearchCompany cuts the hit
        // there to find the contact to select.
        AddSearchHit(person.realName + L" " + company->groupName, company);
        matched = true;
      } else if (kind == 3 && Contains(person.mobile, text)) {
        AddSearchHit(person.mobile + L" " + company->groupName + L"(" + person.realName + L")", company);
        matched = true;
      }
      ZTCustomerInfo* contact = contacts.Find(person.cid);
      // A company-name search keeps all persons, a search by name or phone those that match. For
      // kinds 1 and 4 no contact is created.
      if (!contact && (kind == 0 || matched)) {
        contact = NewContact(company->customers);
        contact->crmContactId = person.cid;
        contacts.Add(contact);
      }
      if (!contact) continue;
      contact->contactName = person.realName;
      contact->phone = person.mobile;
      contact->companyName = company->groupName;
    }
    // These hits are made here and not in OnSearchResult because they show the company's name,
    // which CRM mode learns with this reply.
    if (kind == 1 || kind == 4) {
      for (ZTCustomerInfo* contact : company->customers) {
        for (const auto& [id, note] : contact->uniqueIds) {
          if (kind == 1 && Contains(id, text)) AddSearchHit(id + L" " + company->groupName + L"(" + note + L")", company);
          if (kind == 4 && Contains(note, text)) AddSearchHit(note + L" " + company->groupName + L"(" + id + L")", company);
        }
      }
    }
  }
  if (!list.empty() && m_owner) {
    // Set before the request so that its reply passes SearchReplyStart. Kind 5 fetches the
    // vendor's ids and due times for the CRM ids found, sent as "a,b".
    m_searchState = 1;
    m_owner->SearchCompanies(5, WithoutLastComma(list));
  }
  ShowSearchHits(false);
}

// Handles the first reply for kinds 0 to 4 and, as kind 5, the second step of a CRM search. Kind 5
// keeps the dropdown, which OnCrmSearchResult has just filled.
void CZTUserListUI::OnSearchResult(bool success, int kind, const std::vector<std::wstring>& items) {
  if (!SearchReplyStart()) return;
  if (kind != 5) {
    ForgetShownRecords();
    if (m_searchHits) m_searchHits->RemoveAll();
  }
  if (!success || items.empty() || items[0].empty()) {
    if (!m_crmMode && m_searchHits) m_searchHits->SetVisible(false);
    return;
  }
  std::vector<VendorCompany> companies;
  if (!ReadVendorCompanies(items[0], companies)) return;
  if (kind == 5) ForgetShownRecords();
  const std::wstring& text = m_searchText;
  std::vector<std::wstring> crmIds;
  for (const VendorCompany& from : companies) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    if (kind == 5) {
      CZTGroup* company = FindSearchCompanyByCrmId(from.name);
      if (!company) continue;
      SetCompanyId(m_searchIndex, company, from.id);
      company->dueTime = from.dueTime;
      ContactIndex contacts(company, true);
      for (const VendorContact& person : from.contacts) {
        // The vendor's person name is the CRM contact id here, which is why this index is built on
        // CRM ids.
        ZTCustomerInfo* contact = contacts.FindOrAdd(person.realName);
        contact->contactId = person.contactId;
        // Notes already held are kept; new ids are added.
        MergeUniqueIds(*contact, person, false);
      }
      continue;
    }
    if (kind < 0 || kind > 4) continue;
    CZTGroup* company = FindSearchCompany(from.id);
    if (!company) {
      company = new CZTGroup;
      company->ownGroup = false;
      // Not indexed yet, since it has no id; SetCompanyId below makes the entry.
      m_searchCompanies.push_back(company);
    }
    // Drops what an earlier search left in this company. The index below has to be built after it.
    ClearContacts(company->customers);
    SetCompanyId(m_searchIndex, company, from.id);
    company->dueTime = from.dueTime;
    if (m_crmMode) {
      SetCrmCompanyId(m_searchIndex, company, from.name);
    } else {
      company->groupName = from.name;
    }
    ContactIndex contacts(company, false);
    for (const VendorContact& person : from.contacts) {
      ZTCustomerInfo* contact = contacts.FindOrAdd(person.contactId);
      contact->companyId = company->groupId;
      contact->companyName = company->groupName;
      contact->contactName = person.realName;
      if (m_crmMode) contact->crmContactId = person.realName;
      contact->phone = person.phone;
      for (const auto& [id, note] : person.uniqueIds) {
        if (id.empty() || contact->uniqueIds.count(id)) continue;
        contact->uniqueIds.emplace(id, note);
        // In CRM mode the company's name is still missing, so the hits for ids and notes wait for
        // OnCrmSearchResult.
        if (m_crmMode) continue;
        if (kind == 1 && Contains(id, text)) AddSearchHit(id + L" " + company->groupName + L"(" + note + L")", company);
        if (kind == 4 && Contains(note, text)) AddSearchHit(note + L" " + company->groupName + L"(" + id + L")", company);
      }
      if (kind == 2) AddSearchHit(contact->contactName + L" " + company->groupName, company);
      if (kind == 3) {
        AddSearchHit(contact->phone + L" " + company->groupName + L" (" + contact->contactName + L")", company);
      }
    }
    if (kind == 0) AddSearchHit(company->groupName, company);
    if ((kind == 1 || kind == 4) && m_crmMode && !company->customCompanyId.empty()) {
      crmIds.push_back(company->customCompanyId);
    }
  }
  // For ids and notes in CRM mode the dropdown is still empty at this point and is shown by the
  // CRM reply instead.
  if (!m_crmMode || (kind != 1 && kind != 4)) ShowSearchHits(true);
  if (m_crmMode && m_crm && !crmIds.empty()) {
    // Expects one more reply; the kind travels as context so that OnCrmSearchResult knows it is
    // completing this search.
    m_searchState = 1;
    PostCrm(2, kind, L"/companyinfo", CrmGetBody(crmIds));
  }
}

// For use after the result tree was emptied, when the node pointers are dead. Unlike
// ForgetShownRecords it leaves the ID list alone.
void CZTUserListUI::ResetSearchRows() {
  for (CZTGroup* company : m_searchCompanies) {
    company->groupNode = nullptr;
    for (ZTCustomerInfo* contact : company->customers) contact->row = nullptr;
  }
}

// Shows one company with the contacts that match the search and selects the one whose value the
// picked hit began with.
void CZTUserListUI::ShowSearchCompany(CZTGroup* company, const std::wstring& hitText) {
  if (!m_hasSearchRequest || !company || !m_searchResults) return;
  UserListNode* companyRow =
      m_searchResults->AddCompanyNode(true, false, ShownAsText(company->groupName), 1, nullptr, false, false);
  company->groupNode = companyRow;
  if (!companyRow) return;
  SetRowLabel(m_paintManager, companyRow, L"service_time", company->dueTime, false);
  auto addRow = [&](ZTCustomerInfo* contact, bool tooltips) {
    contact->row = m_searchResults->AddCompanyNode(false, true, L"", 2, companyRow, false, contact->uniqueIds.size() > 1);
    SetContactLabels(contact, tooltips, true);
  };
  if (m_searchKind == 0) {
    for (ZTCustomerInfo* contact : company->customers) addRow(contact, true);
    return;
  }
  const size_t blank = hitText.find(L' ');
  // The hit "555 North(Ann)" gives "555". A hit without a blank gives an empty word, which selects
  // no contact.
  const std::wstring word = blank == std::wstring::npos ? std::wstring() : hitText.substr(0, blank);
  const std::wstring& text = m_searchText;
  int counter = 0;
  int selection = 0;
  for (ZTCustomerInfo* contact : company->customers) {
    bool matches = false;
    bool equals = false;
    switch (m_searchKind) {
      case 1:
      case 4:
        // One matching id or note is enough to show the contact, and one equal to the word is
        // enough to select it.
        for (const auto& [id, note] : contact->uniqueIds) {
          const std::wstring& value = m_searchKind == 1 ? id : note;
          matches = matches || Contains(value, text);
          equals = equals || value == word;
        }
        break;
      case 2:
        matches = Contains(contact->contactName, text);
        equals = contact->contactName == word;
        break;
      case 3:
        matches = Contains(contact->phone, text);
        equals = contact->phone == word;
        break;
      default:
        break;
    }
    if (!matches) continue;
    ++counter;
    // Counts shown rows, not contacts. With three contacts of which the first and third match, the
    // third has counter 2 and so is the second row below the company. If several are equal, the
    // last one is selected.
    if (!word.empty() && equals) selection = counter;
    addRow(contact, false);
  }
  m_searchResults->SetCompanyGroupExpanded(companyRow, true);
  // With selection 0 the company's own row is selected.
  m_searchResults->SelectNodeItem(m_searchResults->RowIndex(companyRow) + selection);
}

void CZTUserListUI::ClearSearch() {
  // Rows, the ID list and the result tree let go of the records before ClearSearchCompanies
  // deletes them.
  ForgetShownRecords();
  ClearSearchCompanies();
  if (m_searchResults) {
    m_searchResults->RemoveAll();
    m_searchResults->SetVisible(false);
  }
  if (m_searchHits) {
    m_searchHits->RemoveAll();
    m_searchHits->SetVisible(false);
  }
}

// ---- lookups for other windows ----

void CZTUserListUI::LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind,
                                    int tag) {
  if (!requester || texts.empty() || texts[0].empty()) return;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const std::vector<CZTGroup*> companies(m_searchCompanies.begin(), m_searchCompanies.end());
  if (kind == 2 || kind == 3) {
    for (CZTGroup* company : companies) {
      for (ZTCustomerInfo* contact : company->customers) {
        const bool holds = kind == 2 ? contact->uniqueIds.count(texts[0]) != 0 : Contains(contact->phone, texts[0]);
        if (!holds) continue;
        requester->OnCompanyFound(company, tag);
        // One loaded match completes the lookup: nothing is stored and no request goes out.
        return;
      }
    }
  }
  // Kind 1 builds the JSON body of a CRM request, kind 0 a plain comma list for the vendor server.
  std::wstring list = kind == 1 ? std::wstring(kGetOpen) : std::wstring();
  if (kind == 0 || kind == 1) {
    std::vector<std::wstring> remaining;
    for (const std::wstring& text : texts) {
      CZTGroup* found = nullptr;
      for (CZTGroup* company : companies) {
        if ((kind == 0 ? company->groupId : company->customCompanyId) == text) {
          found = company;
          break;
        }
      }
      if (found) {
        requester->OnCompanyFound(found, tag);
      } else {
        remaining.push_back(text);
        if (kind == 1) {
          AppendId(list, text);
        } else {
          list += text + L",";
        }
      }
    }
    // Just the texts without an answer are stored and requested: of "1", "2", "3" with "2" loaded,
    // "1,3" is sent.
    texts = std::move(remaining);
  }
  if (texts.empty() || kind < 0 || kind > 3) return;
  // Owned by m_lookups until CancelLookups or ClearLookups deletes it. The requester is borrowed,
  // so it has to cancel before it goes away.
  auto* lookup = new ZTLookupRequest;
  lookup->tag = tag;
  lookup->kind = kind;
  lookup->texts = texts;
  lookup->requester = requester;
  m_lookups.push_back(lookup);
  switch (kind) {
    case 0:
      list = WithoutLastComma(list);
      if (!list.empty() && m_owner) m_owner->SearchCompanies(9, list);
      break;
    case 1:
      // Context 8, like 7 for a phone below, makes OnCrmLookupResult ask the vendor server for the
      // same companies afterwards.
      if (m_crm) PostCrm(3, 8, L"/companyinfo", CloseList(list, kGetClose));
      break;
    case 2:
      if (m_owner) m_owner->SearchCompanies(6, texts[0]);
      break;
    case 3:
      if (m_crmMode) {
        if (m_crm) PostCrm(3, 7, L"/companyinfo", CrmQueryBody(L"querymobile", texts[0]));
      } else if (m_owner) {
        m_owner->SearchCompanies(7, texts[0]);
      }
      break;
    default:
      break;
  }
}

// Types 6, 7 and 9 are first replies and may add companies. Type 8 follows a CRM reply, so its
// companies are expected to exist under their CRM id and others are skipped.
void CZTUserListUI::OnLookupResult(bool success, int type, const std::vector<std::wstring>& items) {
  if (!success || items.empty() || items[0].empty()) return;
  std::vector<VendorCompany> companies;
  if (!ReadVendorCompanies(items[0], companies)) return;
  std::vector<std::wstring> crmIds;
  for (const VendorCompany& from : companies) {
    // DeliverLookups takes this lock again further down, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    CZTGroup* company = nullptr;
    if (type == 8) {
      company = FindSearchCompanyByCrmId(from.name);
      if (!company) continue;
      company->dueTime = from.dueTime;
      SetCompanyId(m_searchIndex, company, from.id);
    } else {
      company = FindSearchCompany(from.id);
      if (!company) {
        company = new CZTGroup;
        company->groupId = from.id;
        company->ownGroup = false;
        m_searchCompanies.push_back(company);
        IndexCompany(m_searchIndex, company);
      }
      company->dueTime = from.dueTime;
      if (m_crmMode) {
        SetCrmCompanyId(m_searchIndex, company, from.name);
      } else {
        company->groupName = from.name;
      }
    }
    ContactIndex contacts(company, false);
    for (const VendorContact& person : from.contacts) {
      ZTCustomerInfo* contact = contacts.FindOrAdd(person.contactId);
      contact->companyId = company->groupId;
      contact->companyName = company->groupName;
      if (type == 8) {
        contact->crmContactId = person.realName;
      } else {
        contact->contactName = person.realName;
        if (m_crmMode) contact->crmContactId = person.realName;
      }
      contact->phone = person.phone;
      MergeUniqueIds(*contact, person, true);
    }
    // Comes after the contacts are filled in, since lookups by unique id or phone are matched
    // against them.
    DeliverLookups(company);
    // A unique id is found at the vendor server, which gives no real company name in CRM mode;
    // context 6 fetches it.
    if (type != 8 && m_crmMode && type == 6 && !company->customCompanyId.empty()) {
      crmIds.push_back(company->customCompanyId);
    }
  }
  if (m_crmMode && type == 6 && !crmIds.empty() && m_crm) PostCrm(3, 6, L"/companyinfo", CrmGetBody(crmIds));
}

// Context 6 ends here with the names. For 7 and 8 the CRM ids go on to the vendor server as
// request 8, whose reply comes to OnLookupResult.
void CZTUserListUI::OnCrmLookupResult(int result, int context, const std::string& reply) {
  if (result != 0 || reply.empty()) return;
  std::vector<CrmCompany> companies;
  if (!ReadCrmCompanies(reply, companies)) return;
  std::wstring list;
  for (const CrmCompany& from : companies) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    CZTGroup* company = SearchCompanyOfCrmId(from.crmId);
    if (context == 7 || context == 8) list += from.crmId + L",";
    company->groupName = from.name;
    ContactIndex contacts(company, true);
    for (const CrmContactor& person : from.contactors) {
      ZTCustomerInfo* contact = contacts.FindOrAdd(person.cid);
      contact->contactName = person.realName;
      contact->phone = person.mobile;
      // The CRM's remark is kept in computerName.
      contact->computerName = person.remark;
    }
    DeliverLookups(company);
  }
  if ((context == 7 || context == 8) && m_owner && !list.empty()) m_owner->SearchCompanies(8, WithoutLastComma(list));
}

void CZTUserListUI::DeliverLookups(CZTGroup* company) {
  if (!company || m_lookups.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  // A requester may cancel, look up again or clear the search while it is answered: the walk
  // goes over copies, skips lookups that have gone and ends when the search companies went.
  const unsigned generation = m_searchGeneration;
  const std::vector<CZTGroup*> companies(m_searchCompanies.begin(), m_searchCompanies.end());
  // Tests all search companies, not just the one passed in, whose role ends with the null check.
  for (CZTGroup* candidate : companies) {
    const std::vector<ZTLookupRequest*> lookups = m_lookups;
    for (ZTLookupRequest* lookup : lookups) {
      if (generation != m_searchGeneration) return;
      // Compares addresses, so a lookup deleted by an earlier answer is recognised without being
      // read.
      if (!Holds(m_lookups, lookup)) continue;
      bool satisfied = false;
      switch (lookup->kind) {
        case 0:
        case 1: {
          const std::wstring& id = lookup->kind == 0 ? candidate->groupId : candidate->customCompanyId;
          satisfied = !id.empty() && std::find(lookup->texts.begin(), lookup->texts.end(), id) != lookup->texts.end();
          break;
        }
        case 2:
        case 3:
          if (lookup->texts.empty() || lookup->texts[0].empty()) break;
          for (ZTCustomerInfo* contact : candidate->customers) {
            satisfied = lookup->kind == 2 ? contact->uniqueIds.count(lookup->texts[0]) != 0
                                          : contact->phone == lookup->texts[0];
            if (satisfied) break;
          }
          break;
        default:
          break;
      }
      // The lookup stays stored after an answer. A requester can therefore be told of the same
      // company again, for instance first with the vendor's data and later with the CRM's name,
      // and has to cope with that.
      if (satisfied) lookup->requester->OnCompanyFound(candidate, lookup->tag);
    }
  }
}

// Has to run before a requester is destroyed: it removes the window from all three places that
// know its address.
void CZTUserListUI::CancelLookups(CZTUserListUIDateChange* requester) {
  if (!requester) return;
  for (auto it = m_lookups.begin(); it != m_lookups.end();) {
    if ((*it)->requester == requester) {
      delete *it;
      it = m_lookups.erase(it);
    } else {
      ++it;
    }
  }
  // A closed requester is no longer told about its added contact.
  m_waitingRequesters.erase(std::remove(m_waitingRequesters.begin(), m_waitingRequesters.end(), requester),
                            m_waitingRequesters.end());
  const std::wstring tag = RequesterTag(requester);
  // A later window may be created at the same address and would get the same tag; a leftover entry
  // would then hold back its first save.
  m_savesInFlight.erase(std::remove_if(m_savesInFlight.begin(), m_savesInFlight.end(),
                                       [&](const auto& save) { return save.first == tag; }),
                        m_savesInFlight.end());
}

void CZTUserListUI::ClearLookups() {
  for (ZTLookupRequest* lookup : m_lookups) delete lookup;
  m_lookups.clear();
}

// The address in decimal serves as the window's identity, as in "requester:4096". Tags are
// compared with each other and not turned back into pointers.
std::wstring CZTUserListUI::RequesterTag(const CZTUserListUIDateChange* requester) {
  return L"requester:" + std::to_wstring(reinterpret_cast<std::uintptr_t>(requester));
}

void CZTUserListUI::SaveCrmContact(CZTUserListUIDateChange* requester, const std::wstring& crmCompanyId,
                                   const std::wstring& crmContactId, const std::wstring& contactName,
                                   const std::wstring& mobile) {
  const std::wstring body = CrmContactBody(crmCompanyId, contactName, crmContactId, mobile);
  // A contact with a CRM id is changed, not created. It goes out as kind 4, whose reply is
  // ignored, so the requester hears nothing about it.
  if (!crmContactId.empty()) {
    PostCrm(4, 0, L"/contact", body);
    return;
  }
  if (!requester) return;
  const std::wstring tag = RequesterTag(requester);
  // The same new contact from the same window while its first save is unanswered is not sent
  // again: the CRM server would make it twice.
  for (const auto& save : m_savesInFlight) {
    if (save.first == tag && save.second == body) {
      WriteLog(L"crm contact save already under way, not sent again", kLogTag);
      return;
    }
  }
  // Registered before the post so that the reply finds the window; once is enough for several
  // saves.
  if (!Holds(m_waitingRequesters, requester)) m_waitingRequesters.push_back(requester);
  // Noted just when the request went out, so a save that was refused can be tried again at once.
  if (PostCrm(5, 0, L"/contact", body, tag)) m_savesInFlight.emplace_back(tag, body);
}

void CZTUserListUI::OnCrmContactAdded(int result, const std::string& reply, const std::wstring& tag) {
  // Done before the result is examined, so that a failed save does not block the next attempt.
  m_savesInFlight.erase(std::remove_if(m_savesInFlight.begin(), m_savesInFlight.end(),
                                       [&](const auto& save) { return save.first == tag; }),
                        m_savesInFlight.end());
  if (result != 0 || reply.empty() || tag.empty()) return;
  std::wstring cid;
  if (!ReadCrmAddedContact(reply, cid)) return;
  if (cid.empty()) {
    // The CRM made no contact: the window keeps what the agent typed and may save again.
    WriteLog(L"crm contact not saved: the reply names no contact id", kLogTag);
    return;
  }
  // OnContactSaved may close the window, and CancelLookups then changes m_waitingRequesters. The
  // walk uses a copy and asks the real list again before each call.
  const std::vector<CZTUserListUIDateChange*> waiting = m_waitingRequesters;
  for (CZTUserListUIDateChange* requester : waiting) {
    if (RequesterTag(requester) == tag && Holds(m_waitingRequesters, requester)) requester->OnContactSaved(cid);
  }
}
