// What the support hub does with the reports of its support units: nearly all of it is handed
// on, to the main window (connect area, session list, contacts), to the user-interface
// controller (acceptance, refusal, hand-overs, remote views), to the peer protocol (service
// begin and end) and to the viewer host; the chat-record upload at the end of a session is its
// own.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTUnit.h"
#include "transport/CZTJingleSocket.h"
#include "transport/ZTOperateInfo.h"

// MainDlg() is null while there is no user interface, so the report is then dropped without the
// unit being told. The handlers below that return nothing treat a missing main window the same
// way.
void CZTSupportContainer::AddSessionRow(const std::string& peer, const std::wstring& customId, uint16_t chatIndex) {
  if (CZTMainDlgInterface* main = MainDlg()) main->AddSessionListRow(peer, customId, chatIndex);
}

void CZTSupportContainer::RemoveSessionRow(const std::string& peer, uint16_t chatIndex) {
  if (CZTMainDlgInterface* main = MainDlg()) main->RemoveSessionListRow(peer, chatIndex);
}

// Both results are emptied before the main window is asked, so a caller without a main window gets
// empty names and not whatever its strings held before.
void CZTSupportContainer::FindUserNames(const std::string& peer, std::wstring& company, std::wstring& computer) {
  company.clear();
  computer.clear();
  if (CZTMainDlgInterface* main = MainDlg()) main->FindUserNames(peer, company, computer);
}

void CZTSupportContainer::OnCreatingSession() {
  if (CZTMainDlgInterface* main = MainDlg()) main->ShowCreatingSession();
}

void CZTSupportContainer::ResetConnectArea() {
  if (CZTMainDlgInterface* main = MainDlg()) main->ResetConnectArea();
}

void CZTSupportContainer::ConnectToProxyChild(const std::string& childId, const std::string& proxyPeer) {
  uint16_t index = 0;
  // A child account that cannot be connected leaves only this log line: nothing is returned to the
  // unit and no second try is made. ConnectTo wants the address of an index, but nothing here
  // reads it afterwards.
  if (!ConnectTo(AnsiToWide(childId), AnsiToWide(proxyPeer), nullptr, &index, nullptr, false))
    WriteLog(L"the child account " + AnsiToWide(childId) + L" could not be connected");
}

void CZTSupportContainer::OnWaitAccept(const std::string& peer) {
  if (CZTMainDlgInterface* main = MainDlg()) main->ShowWaitConnect(peer);
}

void CZTSupportContainer::OnChatAccepted(const std::string& peer, const std::string& proxyId) {
  if (m_ui) m_ui->OnConnected(AnsiToWide(peer), AnsiToWide(proxyId));
}

void CZTSupportContainer::OnConnectRefused() {
  if (m_ui) m_ui->OnConnectRefused();
}

// Told apart from the peer event of the same name only by its argument types: here the wide string
// comes first and is the agent's own account, there the narrow peer id comes first. Swapping the
// two types at a call picks the other function. The main window is told before the message goes to
// the peer.
void CZTSupportContainer::OnBeginService(const std::wstring& ownAccount, const std::string& peer) {
  if (CZTMainDlgInterface* main = MainDlg()) main->OnBeginService(ownAccount, peer);
  if (m_udpContainer) m_udpContainer->SendBeginService(AnsiToWide(peer));
}

// Mirrors OnBeginService and is likewise chosen by the order of its argument types. The two
// targets are checked separately, so the peer still gets the end message when there is no main
// window.
void CZTSupportContainer::OnEndService(const std::wstring& ownAccount, const std::string& peer) {
  if (CZTMainDlgInterface* main = MainDlg()) main->OnEndService(ownAccount, peer);
  if (m_udpContainer) m_udpContainer->SendEndService(AnsiToWide(peer));
}

bool CZTSupportContainer::CheckUserAllowed(const std::string& peer, const std::wstring& a, const std::wstring& b,
                                           const std::wstring& c) {
  CZTMainDlgInterface* main = MainDlg();
  // Without a main window nobody can check the user, and the answer is false, not allowed.
  return main && main->CheckUserAllowed(peer, a, b, c);
}

void CZTSupportContainer::UpdateContactInfo(const std::string& peer, const std::wstring& company,
                                            const std::wstring& computer, const std::wstring& contact,
                                            const std::wstring& phone) {
  if (CZTMainDlgInterface* main = MainDlg()) main->UpdateContactInfo(peer, company, computer, contact, phone);
}

void CZTSupportContainer::UploadProblemRecord(const std::wstring& userCustomInfo, const std::wstring& startTime,
                                              const std::wstring& endTime, const std::wstring& problemDesc,
                                              const std::wstring& sessionId) {
  // A missing request builder and a request that could not be sent end in the same log line. The
  // record is not kept for a later try.
  if (!m_byCustom || !m_byCustom->UploadPrombleRecord(userCustomInfo, startTime, endTime, problemDesc, sessionId)) {
    WriteLog(L"the problem record of session " + sessionId + L" could not be sent");
  }
}

std::wstring CZTSupportContainer::GetCustomerGroup(const std::string& peer) {
  CZTMainDlgInterface* main = MainDlg();
  return main ? main->GetCustomerGroup(peer) : std::wstring();
}

// Unlike FindUserNames, this leaves value as the caller passed it when there is no main window, so
// the caller must set its own default first.
void CZTSupportContainer::GetCustomerField(const std::string& peer, std::wstring& value) {
  if (CZTMainDlgInterface* main = MainDlg()) main->GetCustomerField(peer, value);
}

void CZTSupportContainer::OnCustomerSessionStarted(const std::string& peer) {
  if (CZTMainDlgInterface* main = MainDlg()) main->OnCustomerSessionStarted(peer);
}

void CZTSupportContainer::ShowSelectSupportDlg(const std::wstring& target, const ZTOperateInfo& record) {
  // The unit does not know whose name the dialog needs, so the hub adds the login name of the
  // signed-in account.
  if (m_ui) m_ui->ShowSelectSupportDlg(target, record, m_self.login_name);
}

bool CZTSupportContainer::AddContinueServiceRequest(const std::string& peer, const ZTOperateInfo& record,
                                                    const std::wstring& dateTime) {
  // False also when there is no user interface, so the unit can tell that the request was not
  // taken.
  return m_ui && m_ui->AddContinueServiceRequest(AnsiToWide(peer), record, dateTime);
}

void CZTSupportContainer::ForwardOperateToOwner(const std::wstring& target, uint16_t socketIndex) {
  if (m_ui) m_ui->ForwardOperateToOwner(target, socketIndex);
}

void CZTSupportContainer::OnSwitchAccepted() {
  if (CZTMainDlgInterface* main = MainDlg()) main->ResetConnectArea();
}

void CZTSupportContainer::SendSwitchSupportOk(const ZTOperateInfo& record) {
  // The socket index and the receiver both come out of the record, so it must be the record of the
  // very hand-over being confirmed; only the account is the hub's own.
  if (m_udpContainer)
    m_udpContainer->SendSwitchSupportOk(m_self.GetAccountAnsi(), record.support_socket_index,
                                        WideToAnsi(record.source_support_unique_id));
}

bool CZTSupportContainer::ConnectForHandOver(const std::wstring& peer, const std::wstring& proxy,
                                             const ZTOperateInfo& record) {
  // ConnectTo gets the address of a local copy, so the caller's record stays unchanged whatever is
  // done with it. The copy ends with this call.
  ZTOperateInfo copy = record;
  uint16_t index = 0;
  return ConnectTo(peer, proxy, &copy, &index, nullptr, false);
}

// The qualified name is needed: a plain GetMainWindow() here would call this override again
// without end.
HWND CZTSupportContainer::GetMainWindow() { return CZTContainerWithUI::GetMainWindow(); }

int CZTSupportContainer::GetUnitCount() { return static_cast<int>(UnitCount()); }

void CZTSupportContainer::RaiseViewer(const std::string& peer) {
  if (m_viewerHost) m_viewerHost->RaiseViewer(peer);
}

void CZTSupportContainer::OnCompanyAdded(const std::wstring& id, const std::wstring& name) {
  if (CZTMainDlgInterface* main = MainDlg()) main->OnCompanyAdded(id, name);
}

void CZTSupportContainer::ShowSwitchWaitDlg() {
  // An empty text stands for the waiting tip, which is why ShowSwitchSucceeded below refuses to
  // pass an empty one on.
  if (m_ui) m_ui->ShowSwitchTip(std::wstring());
}

void CZTSupportContainer::ShowSwitchSucceeded(const std::wstring& text) {
  if (m_ui && !text.empty()) m_ui->ShowSwitchTip(text);
}

// Called from a support unit's destructor. It reads the lines newer than the session's start,
// sends them to one of two servers and notes in m_pendingUploads which end-record text to store
// once the server confirms; until then the stored mark stays where it was.
void CZTSupportContainer::UploadChatRecord(const std::string& peer, const std::wstring& userCustomInfo,
                                           double chatStartTime) {
  // An incoming session (start 0) and one that never started have nothing of their own to send.
  if (chatStartTime <= 1) return;
  const bool customServer = InstallationVendorId() == L"ambervale";
  // The conditional covers the whole right side: the customer's server needs only its builder,
  // while the other way needs both the permission and its own builder.
  if (customServer ? !m_byCustom : !m_self.m_permissions[1] || !m_byContainer) return;
  CZTChatRecord* records = GetChatRecord();
  if (!records) return;
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  const std::wstring account = m_self.GetAccount();
  if (!records->QueryNewerThan(account, AnsiToWide(peer), chatStartTime, rows, error)) {
    WriteLog(L"the chat records with " + AnsiToWide(peer) + L" could not be read for the upload: " + error);
    return;
  }
  if (rows.empty()) return;
  if (customServer) {
    std::vector<ZTUploadChatLine> lines;
    for (const ZTChatRecordRow& row : rows) lines.push_back({row.time, row.text});
    std::wstring lastTime;
    // Both ways draw from one counter, and a number is used up even when sending fails, so a late
    // reply cannot be matched to another upload.
    ++m_uploadCount;
    if (!m_byCustom->UploadChatRecord(m_uploadCount, AnsiToWide(peer), userCustomInfo, account, lines, lastTime)) return;
    // The mark is noted only after the request went out. It has three parts, peer, custom
    // information and the last time that the builder filled in, for example "p1_c7_" followed by
    // that time.
    m_pendingUploads[m_uploadCount] = AnsiToWide(peer) + L"_" + userCustomInfo + L"_" + lastTime;
    return;
  }
  ++m_uploadCount;
  if (!m_byContainer->UploadChatRecord(m_uploadCount, account, ChatUploadText(rows))) return;
  // This mark has two parts, and its time is that of the last row with six decimals: a row at
  // 45000.5 from peer p1 gives "p1_45000.500000".
  m_pendingUploads[m_uploadCount] = AnsiToWide(peer) + L"_" + FormatWStr(L"%f", rows.back().time);
}

void CZTSupportContainer::OnUploadResult(int requestNumber) {
  auto it = m_pendingUploads.find(requestNumber);
  // A number that is not in the map, such as one already confirmed, changes nothing. A known one
  // is removed after its mark is stored, so a repeated reply cannot set the mark back to an older
  // session.
  if (it == m_pendingUploads.end()) return;
  CZTConfig::GetInstance().SetEndRecordDatetime(it->second);
  m_pendingUploads.erase(it);
}

// Unit reports that the user interface follows.

void CZTSupportContainer::OnVncSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) {
  CZTContainerWithUI::OnVncSocketOpened(unit, stream);
  // Only the low byte of the stream index goes to the user interface, so index 261 (0x105) arrives
  // as 5. The close report below cuts it the same way, so the two match.
  if (m_ui) m_ui->OnVncSocketOpened(AnsiToWide(stream->GetPeerId()), static_cast<uint16_t>(stream->GetIndex() & 0xFF));
}

void CZTSupportContainer::OnVncSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) {
  // Peer and index are copied out first because the stream cannot be read after the base has run.
  const std::wstring peer = AnsiToWide(stream->GetPeerId());
  const uint16_t index = static_cast<uint16_t>(stream->GetIndex() & 0xFF);
  // The base's action releases the stream.
  CZTContainerWithUI::OnVncSocketClosed(unit, stream);
  if (m_ui) m_ui->OnVncSocketClosed(peer, index);
}

void CZTSupportContainer::OnChatSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) {
  const std::wstring peer = AnsiToWide(stream->GetPeerId());
  const uint16_t index = stream->GetIndex();
  // The first-packet flag is read before the base's action as well, so the user interface gets the
  // state as it was when the socket closed. The index is passed whole here, not cut to its low
  // byte.
  const bool firstPacket = unit->GetFirstPacketSeen();
  CZTContainerWithUI::OnChatSocketClosed(unit, stream);
  if (m_ui) m_ui->OnChatSocketClosed(peer, index, firstPacket);
}

void CZTSupportContainer::OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) {
  // The main window hears of the unit's end before the base carries out its own part.
  if (CZTMainDlgInterface* main = MainDlg()) main->OnUnitFinished(peer, chatIndex);
  CZTContainerWithUI::OnUnitFinalMessage(peer, chatIndex);
}
