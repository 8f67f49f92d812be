/*
 * Keeps the agents of the server's list as records and shows them as rows of a list control. A
 * reply is parsed into records, which m_records owns and m_byKey finds by peer id, and the rows
 * are then built from the records. Later reports from peers, phones and IM change a record first
 * and then refresh its row or rebuild them all. Attach must have found the control before rows can
 * appear, though the records work without it. A click goes the other way, from the button's tag to
 * its record and out through the callback. Phone positions are gathered separately until the map
 * is asked for.
 */
#include "ui/main/CZTSupportListUI.h"

#include <ctime>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "im/PercentDecode.h"
#include "session/CZTClient.h"
#include "ui/shell/ui_helpers.h"
#include "ui/webchat/CZTMapDlg.h"

using namespace DuiLib;

namespace {

// Fields of an agent-list row.
enum Field : size_t {
  // The indexes 1 and 8 have no name: those fields are decoded with the rest but not stored.
  kUid = 0,
  kWorkNumber = 2,
  kOnline = 3,
  kName = 4,
  kText5 = 5,
  kPhone = 6,
  kLoginName = 7,
  kMobile = 9,
  kVisitRight = 10,
  kRemoteRight = 11,
  kText12 = 12,
  kText13 = 13,
  kFieldCount = 14,
};

// A row needs at least this many fields; the last one may be missing.
constexpr size_t kMinFields = 13;

// The state of an agent that a full rebuild is not needed for: its row changes in place.
bool KeepsRowPlace(int state) {
  return state == ZTSupportInfo::kOnline || state == ZTSupportInfo::kServing || state == ZTSupportInfo::kBusy ||
         state == ZTSupportInfo::kHidden || state == ZTSupportInfo::kAway;
}

// The IM status words of a colleague's presence.
struct StatusWord {
  const char* word;
  int state;
};
constexpr StatusWord kStatusWords[] = {
    {"support_online", ZTSupportInfo::kOnline},
    {"support_offline", ZTSupportInfo::kOffline},
    {"support_beginservice", ZTSupportInfo::kServing},
    {"support_endservice", ZTSupportInfo::kOnline},
};

// This text is both the key in m_positions and the name handed to the map, so storing and looking
// up must both go through here.
std::wstring PositionKey(const ZTSupportInfo& record) { return record.name.empty() ? record.loginName : record.name; }

}  // namespace

// Splits the row at ':' and decodes each field from Base64 afterwards; this order works because
// the Base64 alphabet has no colon. On false, reason says why the row was rejected, and the record
// is untouched since it is filled only after the last check. On true, a reason that is not empty
// is just a warning about fields left empty or ignored.
bool ParseSupportRow(const std::wstring& text, ZTSupportInfo& record, std::wstring& reason) {
  std::vector<std::wstring> fields;
  SplitString(text, L":", fields);
  if (fields.size() < kMinFields) {
    reason = std::to_wstring(fields.size()) + L" fields";
    return false;
  }
  if (fields[kLoginName].empty()) {
    reason = L"no login name";
    return false;
  }
  const size_t given = fields.size();
  // A row of 13 fields gets an empty fourteenth, so that index 13 exists for the loop and for
  // text13.
  if (given < kFieldCount) fields.emplace_back();
  std::wstring undecoded;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const std::wstring decoded = Base64ToWStr(fields[i]);
    // A field that had text but decodes to nothing is noted by its index; if 2 and 5 fail,
    // undecoded becomes "2,5". Fields that arrived empty are not counted.
    if (decoded.empty() && !fields[i].empty()) undecoded += (undecoded.empty() ? L"" : L",") + std::to_wstring(i);
    fields[i] = decoded;
  }
  // Tested a second time because the check above saw only the encoded text, which may be present
  // and still decode to nothing.
  if (fields[kLoginName].empty()) {
    reason = L"the login name does not decode";
    return false;
  }
  // The peer id is formatted from this number and serves as the key of the record, so an id with
  // other characters cannot be used.
  if (fields[kUid].empty() || fields[kUid].find_first_not_of(L"0123456789") != std::wstring::npos) {
    reason = L"the agent id is no number";
    return false;
  }
  record.uid = fields[kUid];
  record.peerId = FormatClientId(record.uid);
  record.workNumber = fields[kWorkNumber];
  record.name = fields[kName];
  record.text5 = fields[kText5];
  record.phone = fields[kPhone];
  record.loginName = fields[kLoginName];
  // For the flags only "1" means yes. The online field works the other way round: only "0" means
  // offline, so an empty or unknown value counts as online.
  record.phoneOnline = fields[kMobile] == L"1";
  record.visitRight = fields[kVisitRight] == L"1";
  record.remoteRight = fields[kRemoteRight] == L"1";
  record.text12 = fields[kText12];
  record.text13 = fields[kText13];
  record.state = fields[kOnline] == L"0" ? ZTSupportInfo::kOffline : ZTSupportInfo::kOnline;
  reason.clear();
  if (!undecoded.empty()) reason = L"fields " + undecoded + L" do not decode and are left empty";
  if (given > kFieldCount) {
    reason += (reason.empty() ? L"" : L"; ") + std::to_wstring(given - kFieldCount) + L" extra fields ignored";
  }
  return true;
}

// m_now returns seconds since the epoch. Position reports are stamped with it and ShowPositions
// measures their age by it, so both have to use the same clock.
CZTSupportListUI::CZTSupportListUI(HWND ownerWindow, CZTClient* profile, CPaintManagerUI* paintManager)
    : m_owner(ownerWindow),
      m_profile(profile),
      m_paintManager(paintManager),
      m_now([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

CZTSupportListUI::~CZTSupportListUI() {
  // The rows belong to the list, which the window destroys.
  for (ZTSupportInfo* record : m_records) delete record;
}

std::wstring CZTSupportListUI::Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

// Looks up the list control. If the layout has none, m_list stays null and the row code does
// nothing, while the records are still loaded and updated. The control is hidden until RebuildRows
// has filled it.
void CZTSupportListUI::Attach(CZTSupportListUICallback* owner) {
  m_callback = owner;
  m_list = nullptr;
  if (!m_paintManager) return;
  if (CControlUI* control = m_paintManager->FindControl(kListName)) {
    m_list = static_cast<CListUI*>(control->GetInterface(L"List"));
  }
  if (!m_list) {
    WriteLog(L"agent list: the layout has no list \"_support_list\"; the agents are not shown", L"ui");
    return;
  }
  m_list->SetVisible(false);
}

std::wstring CZTSupportListUI::OwnKey() const {
  if (!m_profile) return std::wstring();
  return m_profile->GetAccount().empty() ? FormatClientId(m_profile->client_id) : m_profile->GetAccount();
}

bool CZTSupportListUI::IsSelf(const ZTSupportInfo& record) const { return m_profile && record.peerId == OwnKey(); }

// Use it for the agent himself only: besides turning online into its own variant, it writes the
// result to the profile as the login state.
int CZTSupportListUI::OwnState(int state) const {
  const int own = state == ZTSupportInfo::kOnline ? ZTSupportInfo::kOnlineSelf : state;
  if (m_profile) m_profile->SetLoginState(own);
  return own;
}

// The rows go before the records, because their buttons carry record addresses as tags.
void CZTSupportListUI::Clear() {
  if (m_list) m_list->RemoveAll();
  for (ZTSupportInfo* record : m_records) delete record;
  m_records.clear();
  m_byKey.clear();
}

// Replaces all records, so a ZTSupportInfo pointer obtained earlier, for instance from
// FindSupport, is invalid after this call. A skipped or repeated row is freed by its unique_ptr;
// m_records becomes the owner only at the release.
void CZTSupportListUI::LoadSupportList(const std::vector<std::wstring>& reply) {
  Clear();
  for (const std::wstring& text : reply) {
    auto record = std::make_unique<ZTSupportInfo>();
    std::wstring reason;
    if (!ParseSupportRow(text, *record, reason)) {
      WriteLog(L"agent list: row skipped (" + reason + L")", L"ui");
      continue;
    }
    if (!reason.empty()) WriteLog(L"agent list: agent " + record->peerId + L": " + reason, L"ui");
    if (m_byKey.count(record->peerId) != 0) {
      WriteLog(L"agent list: agent " + record->peerId + L" listed twice; the first row is kept", L"ui");
      continue;
    }
    // The agent himself is shown as online whatever the row says, and his real name in the profile
    // is taken from the list.
    if (IsSelf(*record)) {
      record->state = ZTSupportInfo::kOnlineSelf;
      if (m_profile) m_profile->real_name = record->name;
    }
    m_byKey[record->peerId] = record.get();
    m_records.push_back(record.release());
  }
  RebuildRows();
}

ZTSupportInfo* CZTSupportListUI::FindByKey(const std::wstring& key) const {
  auto found = m_byKey.find(key);
  return found == m_byKey.end() ? nullptr : found->second;
}

// Takes the plain agent number and formats it into the key, so "12" finds the record of f00000012.
// FindByKey expects the finished key.
ZTSupportInfo* CZTSupportListUI::FindSupport(const std::wstring& uniqueId) const {
  return FindByKey(FormatClientId(uniqueId));
}

// Puts the agent himself first, then the colleagues who are neither offline nor in state 0, then
// those in state 0 and the offline ones last. Within a group the order of the server's reply is
// kept.
void CZTSupportListUI::RebuildRows() {
  if (!m_list) return;
  m_list->RemoveAll();
  // RemoveAll has taken the rows away, so the old pointers must not be used again. A record whose
  // row cannot be created keeps null, which RefreshRow takes as a reason to skip it.
  for (ZTSupportInfo* record : m_records) record->listItem = nullptr;
  ZTSupportInfo* self = m_profile ? FindSupport(m_profile->client_id) : nullptr;
  if (self) AddRow(self);
  auto others = [&](const std::function<bool(int)>& take) {
    for (ZTSupportInfo* record : m_records) {
      if (record != self && take(record->state)) AddRow(record);
    }
  };
  others([](int state) { return state != ZTSupportInfo::kOffline && state != 0; });
  others([](int state) { return state == 0; });
  others([](int state) { return state == ZTSupportInfo::kOffline; });
  m_list->SetVisible(true);
}

void CZTSupportListUI::AddRow(ZTSupportInfo* record) {
  // The first row reads the layout from kRowFile; once the builder holds the markup, further rows
  // are created from it without loading the file again.
  CControlUI* row = m_rowBuilder.HasMarkup() ? m_rowBuilder.Create(nullptr, m_paintManager)
                                             : m_rowBuilder.Create(kRowFile, nullptr, nullptr, m_paintManager);
  if (!row) {
    WriteLog(L"agent list: no row for agent " + record->peerId + L" (no support_list_item.xml in the skin)", L"ui");
    return;
  }
  row->SetFixedHeight(kRowHeight);
  // A row the list did not accept is still ours to delete. From a successful Add on, the list owns
  // it and the record only points to it.
  if (!m_list->Add(row)) {
    delete row;
    return;
  }
  record->listItem = row;
  const std::wstring shown = record->DisplayName();
  if (CControlUI* name = m_paintManager->FindSubControlByName(row, L"support_name")) name->SetToolTip(shown.c_str());
  if (CControlUI* task = m_paintManager->FindSubControlByName(row, L"support_task")) {
    task->SetText(std::to_wstring(record->taskCount).c_str());
  }
  if (CControlUI* login = m_paintManager->FindSubControlByName(row, L"support_loginname")) {
    login->SetText(record->loginName.c_str());
    login->SetToolTip(record->loginName.c_str());
  }
  RefreshRow(record);
}

// BuildListItem sets up the row first and the limits for the agent's own row are applied on top,
// so the order matters. The tags come last because they depend on which buttons are enabled in the
// end; a disabled one gets 0, for which FromTag finds no record.
void CZTSupportListUI::RefreshRow(ZTSupportInfo* record) {
  if (!record || !record->listItem) return;
  record->BuildListItem(m_paintManager);
  const UINT_PTR tag = reinterpret_cast<UINT_PTR>(record);
  CControlUI* connect = m_paintManager->FindSubControlByName(record->listItem, L"support_connect");
  CControlUI* call = m_paintManager->FindSubControlByName(record->listItem, L"support_call");
  CControlUI* bill = m_paintManager->FindSubControlByName(record->listItem, L"support_bill");
  // The agent cannot chat with, call or dispatch to himself.
  if (IsSelf(*record)) {
    if (connect) {
      connect->SetVisible(true);
      connect->SetEnabled(false);
    }
    if (call) call->SetVisible(false);
    if (bill) bill->SetEnabled(false);
  }
  // Only an enabled button carries the record.
  for (CControlUI* button : {connect, call, bill}) {
    if (button) button->SetTag(button->IsEnabled() ? tag : 0);
  }
}

void CZTSupportListUI::UpdateSupportState(const std::wstring& agentId, int state, bool mobile,
                                          const std::wstring& position, const std::wstring& address,
                                          const std::wstring&) {
  // Done before the lookup, so the profile learns the agent's own state even if he is not in the
  // list.
  if (agentId == OwnKey()) state = OwnState(state);
  ZTSupportInfo* record = FindByKey(agentId);
  if (!record) return;
  if (record->state == state && record->phoneOnline == mobile) return;
  // A colleague who starts reporting from his phone is kept from timing out.
  if (!record->phoneOnline && mobile && m_callback) m_callback->KeepPeerAlive(record->peerId);
  if (mobile) record->positionTime = m_now();
  // Overwritten only after the KeepPeerAlive test, which needs the previous value to notice that
  // the phone has just come online.
  record->phoneOnline = mobile;
  record->position = position;
  record->address = address;
  const int old = record->state;
  record->state = state;
  // Going offline, or leaving a state that KeepsRowPlace does not list, can move the row to
  // another group, so all rows are built anew. A change from serving to busy keeps its place and
  // only redraws the one row.
  if (!KeepsRowPlace(old) || state == ZTSupportInfo::kOffline || state == 5) {
    RebuildRows();
  } else {
    RefreshRow(record);
  }
  if (KeepsRowPlace(state) && mobile && !position.empty()) m_positions[PositionKey(*record)] = position;
}

void CZTSupportListUI::UpdateIMState(const std::wstring& loginName, int state, bool mobile, const std::wstring&,
                                     const std::wstring&, const std::wstring& statusText) {
  ZTSupportInfo* record = nullptr;
  for (ZTSupportInfo* candidate : m_records) {
    if (candidate->loginName == loginName) {
      record = candidate;
      break;
    }
  }
  if (!record || record->peerId.empty()) return;
  if (IsSelf(*record)) state = OwnState(state);
  if (!statusText.empty()) {
    // The status text is JSON in percent encoding. Decoded, {"remote":"support_beginservice"} sets
    // the record to serving; a word that is not in kStatusWords, or a "remote" that is no string,
    // leaves the state as it was.
    const std::string json = PercentDecode(WideToUtf8(statusText), true);
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    if (!ParseOutsideJson(builder, json.data(), json.data() + json.size(), &root, &errors) || !root.isObject()) {
      WriteLog(L"agent list: the IM status of " + loginName + L" is not JSON", L"ui");
      return;
    }
    const Json::Value& remote = root["remote"];
    if (remote.isString()) {
      for (const StatusWord& word : kStatusWords) {
        if (remote.asString() == word.word) record->state = word.state;
      }
    }
    RebuildRows();
  }
  if (record->state == state && record->phoneOnline == mobile) return;
  if (!record->phoneOnline) {
    record->phoneOnline = mobile;
    if (mobile && m_callback) m_callback->KeepPeerAlive(record->peerId);
  }
  if (mobile) record->positionTime = m_now();
}

// Customers are held in a set and not counted, so a repeated begin notice has no effect. After
// begin A, begin A, begin B and end A, B is left and the agent is still serving; end B makes him
// online again.
void CZTSupportListUI::SetSupportServing(const std::wstring& agentKey, const std::wstring& customerId, bool add) {
  ZTSupportInfo* record = FindByKey(agentKey);
  if (!record) return;
  if (add) {
    record->servingCustomers.insert(customerId);
  } else {
    record->servingCustomers.erase(customerId);
  }
  const bool self = IsSelf(*record);
  if (record->servingCustomers.empty()) {
    // When the last customer goes, only a serving agent returns to online; a state such as away
    // that was reported meanwhile is kept.
    if (record->state != ZTSupportInfo::kServing) return;
    record->state = self ? ZTSupportInfo::kOnlineSelf : ZTSupportInfo::kOnline;
  } else {
    if (record->state == ZTSupportInfo::kServing) return;
    record->state = ZTSupportInfo::kServing;
  }
  if (self && m_profile) m_profile->SetLoginState(record->state);
  RefreshRow(record);
}

// Appends to the caller's vector without clearing it. The pointers stay owned by the list and are
// valid until the next load.
void CZTSupportListUI::GetVisitAgents(std::vector<ZTSupportInfo*>& out) const {
  for (ZTSupportInfo* record : m_records) {
    if (record->visitRight) out.push_back(record);
  }
}

void CZTSupportListUI::GetOnlineRemoteAgents(std::vector<ZTSupportInfo*>& out) const {
  for (ZTSupportInfo* record : m_records) {
    if (record->remoteRight && record->IsOnline()) out.push_back(record);
  }
}

ZTSupportInfo* CZTSupportListUI::FromTag(CControlUI* control) const {
  if (!control || control->GetTag() == 0) return nullptr;
  // Only a tag that is one of our records is followed.
  for (ZTSupportInfo* record : m_records) {
    if (reinterpret_cast<UINT_PTR>(record) == control->GetTag()) return record;
  }
  return nullptr;
}

void CZTSupportListUI::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  // The position button is handled before the lookup because it stands for no single agent and
  // needs no record.
  if (name == L"support_btn_pos") {
    ShowPositions();
    return;
  }
  ZTSupportInfo* record = FromTag(msg.pSender);
  if (!record || !m_callback) return;
  if (name == L"support_connect") {
    m_callback->ChatWithAgent(record);
  } else if (name == L"support_call") {
    m_callback->CallAgent(record->phone);
  } else if (name == L"support_bill") {
    m_callback->DispatchToAgent(record);
  }
}

// Collects the agents whose phones have reported recently and opens the map with them. Names are
// joined with ',' and positions with ';' in the same order, so the second name belongs to the
// second position. Entries that have grown too old are removed on the way and their agents set to
// offline.
void CZTSupportListUI::ShowPositions() {
  std::wstring names;
  std::wstring positions;
  bool removed = false;
  const int64_t now = m_now();
  for (auto entry = m_positions.begin(); entry != m_positions.end();) {
    bool stale = false;
    for (ZTSupportInfo* record : m_records) {
      if (PositionKey(*record) != entry->first || !record->phoneOnline) continue;
      // The division drops the rest, so 119 seconds count as one minute, and an entry becomes
      // stale only when the full number of minutes has passed.
      if ((now - record->positionTime) / 60 < kPositionStaleMinutes) {
        // A position text of fewer than 8 characters is left out of the map, but its entry stays.
        if (entry->second.size() >= 8) {
          names += entry->first + L",";
          positions += entry->second + L";";
        }
      } else {
        record->state = ZTSupportInfo::kOffline;
        stale = true;
      }
    }
    // The entry is erased only after the inner loop, which still reads its key. erase returns the
    // next iterator, since the erased one must not be advanced.
    if (stale) {
      entry = m_positions.erase(entry);
      removed = true;
    } else {
      ++entry;
    }
  }
  // Rebuilt once after the loop, because the agents set to offline above now belong in the last
  // group.
  if (removed) RebuildRows();
  if (m_positions.empty()) {
    CreateMessageBox(Text(L"no_support_position", L"当前没有客服手机在线或没有获取到手机在线客服位置信息"), m_owner,
                     nullptr, 0);
    return;
  }
  // Drops the separator after the last entry. The tests are needed because pop_back on an empty
  // string is undefined.
  if (!names.empty()) names.pop_back();
  if (!positions.empty()) positions.pop_back();
  WriteLog(L"agent list: the map shows the positions of " + names + L" (" + positions + L")", L"ui");
  CZTMapDlg::Open(names, positions);
}
