#include "session/CZTUnit.h"

#include "foundation/CZTChatFont.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

std::wstring Item(const CZTUnit::Items& items, const std::wstring& key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

const std::wstring& Sep() { return GetItemSeparator(); }

}  // namespace

const CZTUnit::Command CZTUnit::kCommands[] = {
    {L"vnc_socket_close", &CZTUnit::OnVncSocketCloseCommand},
    {L"disconnect", &CZTUnit::OnDisconnectCommand},
    {L"chat_message", &CZTUnit::OnChatMessageCommand},
    {L"chat_record", &CZTUnit::OnChatMessageCommand},
    {L"webchat_record", &CZTUnit::OnWebChatRecordCommand},
    {L"chat_shake", &CZTUnit::OnShakeCommand},
    {L"ask_chat_image", &CZTUnit::OnAskImageCommand},
    {L"ask_webchat_image", &CZTUnit::OnAskImageCommand},
    {L"reply_chat_image", &CZTUnit::OnReplyImageCommand},
    {L"chat_clipboardtext", &CZTUnit::OnClipboardTextCommand},
};

CZTUnit::CZTUnit(CZTContainer* hub, CZTUnitCallback* owner) : CZTUnitBase(hub, owner), m_unitCallback(owner) {}

CZTUnit::~CZTUnit() { m_transferContainer.reset(); }

bool CZTUnit::IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name.find(L"..") != std::wstring::npos) return false;
  return name.find_first_of(std::wstring(L"\\/:\0", 4)) == std::wstring::npos;
}

void CZTUnit::AdoptChat(CZTJingleSocket* stream) { AdoptChatSocket(stream); }

bool CZTUnit::ConnectTo(CZTJingleSocket* stream, bool autoConnect) {
  if (m_chatSocket || !stream) return false;
  AdoptChat(stream);
  stream->Connect(kStreamTimeoutMs);
  Log(L"new unit by connect");
  SendText(L"header:connect" + Sep() + L"version:3.4" + Sep() + L"program_version:" + GetAppVersion() + Sep() +
           L"sessionid:" + m_peer.sessionid + Sep() + L"auto_connect:" + (autoConnect ? L"1" : L"0"));
  return true;
}

bool CZTUnit::AcceptChatSocket(CZTJingleSocket* stream) {
  if (m_chatSocket) {
    Log(L"new connect arraive, but chat socket is exit, ignore");
    return false;
  }
  if (!stream) return false;
  AdoptChat(stream);
  stream->OpenChannel(kStreamTimeoutMs, false);
  Log(L"new unit by connect arraive");
  return true;
}

bool CZTUnit::OpenVncSocket() {
  if (m_vncSocket || !m_chatSocket || !m_hub) return false;
  if (Clock().Now() - m_lastVncCloseTick < kVncReopenPauseMs && m_lastVncCloseTick != 0) return false;
  CZTJingleSocketByVnc* stream = m_hub->CreateVncSocket(m_chatSocket);
  if (!stream) return false;
  AdoptVncSocket(stream);
  stream->Connect(kStreamTimeoutMs);
  Log(L"create vnc socket to " + stream->GetName());
  return true;
}

bool CZTUnit::AcceptVncSocket(CZTJingleSocketByVnc* stream) {
  if (!stream) return false;
  if (m_vncSocket || !m_chatSocket || !m_hub) {
    stream->CloseAsync();
    return false;
  }
  AdoptVncSocket(stream);
  stream->OpenChannel(kStreamTimeoutMs, false);
  Log(L"vnc socket Connect Arrive " + stream->GetName());
  return true;
}

void CZTUnit::SendChatMessage(double time, const std::wstring& text, const std::wstring& fontText,
                              const std::vector<ZTChatImage>& pictures) {
  std::wstring message = L"header:chat_message" + Sep() + L"time:" + FormatWStr(L"%f", time) + Sep() + L"text:" +
                         ZTKeyValueMessage::WithoutSeparator(text);
  if (!fontText.empty()) message += Sep() + fontText;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::wstring n = std::to_wstring(i);
    message += Sep() + L"image" + n + L":" + pictures[i].m_fileName + Sep() + L"image_pos" + n + L":" +
               std::to_wstring(pictures[i].m_position) + Sep() + L"image_type" + n + L":" +
               std::to_wstring(pictures[i].m_kind);
  }
  SendText(message);
}

void CZTUnit::SaveRecord(int, double, const std::wstring&, const std::wstring&, const std::vector<ZTChatImage>&) {}

void CZTUnit::SaveRecordLine(int, double, const std::wstring&, const std::vector<std::pair<int, int>>&) {}

void CZTUnit::SendShake() { SendText(L"header:chat_shake"); }

void CZTUnit::ChooseFiles() {}

void CZTUnit::ChooseFolder() {}

void CZTUnit::SendDroppedFiles(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) SendFile(path);
}

void CZTUnit::OnTransferButton(int transferId, int action) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OnListCommand(transferId, action);
}

void CZTUnit::OpenExtensionPage(const std::wstring& title, const std::wstring&, HWND, int, int) {
  Log(L"no page window for " + title);
}

void CZTUnit::SendFile(const std::wstring& path) {
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) transfers->OfferFiles(true, path);
}

void CZTUnit::OnChatDialogClosed() {
  if (!m_chatDialog) return;
  Log(L"delete chat dialog then try delete unit");
  delete m_chatDialog;
  m_chatDialog = nullptr;
  TryDelete(false);
}

void CZTUnit::TryDelete(bool closeExtension) {
  if (m_chatDialog) {
    Log(L"try delete unit with chat dialog open");
    m_chatDialog->Close();
  }
  for (auto& [callerId, box] : m_messageBoxes) {
    if (box && box->IsWindowOpen()) {
      Log(L"try delete unit with message box open");
      box->Close();
    }
  }
  CZTUnitBase::TryDelete(closeExtension);
}

void CZTUnit::OnVncSocketOpened() {
  if (m_chatDialog) m_chatDialog->OnRemoteStarted();
}

void CZTUnit::OnVncSocketClosed() {
  if (m_chatDialog) m_chatDialog->OnRemoteEnded();
}

void CZTUnit::OnFinalMessage() {
  if (m_chatDialog) {
    Log(L"unit final message with chat dialog");
    return;
  }
  if (!m_messageBoxes.empty()) {
    Log(L"unit final message with message box");
    return;
  }
  CZTUnitBase::OnFinalMessage();
}

CZTTransferContainerInterface* CZTUnit::EnsureTransferContainer() {
  if (!m_transferContainer && m_hub && m_hub->GetTransferFactory()) {
    m_transferContainer.reset(m_hub->GetTransferFactory()->CreateTransferContainer(m_ownProfile, &m_peer,
                                                                                   GetChatSocketField(), nullptr));
  }
  return m_transferContainer.get();
}

void CZTUnit::OnProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                const std::string* data) {
  bool handled = false;
  HandleProtocolMessage(text, header, items, data, handled);
  if (!handled) HandleSessionMessage(text, header, items, data, handled);
  if (!handled) HandleServiceMessage(text, header, items, data, handled);
  if (handled) return;
  if (CZTTransferContainerInterface* transfers = EnsureTransferContainer()) {
    transfers->OnPeerMessage(header, items, data, handled);
  }
  if (!handled) Log(L"unknown command " + header + L" ignored");
}

void CZTUnit::HandleProtocolMessage(const std::wstring&, const std::wstring& header, const Items& items,
                                    const std::string* data, bool& handled) {
  for (const Command& command : kCommands) {
    if (header == command.name) {
      handled = true;
      (this->*command.handler)(header, items, data);
      return;
    }
  }
}

void CZTUnit::OnVncSocketCloseCommand(const std::wstring&, const Items& items, const std::string*) {
  long long index = 0;
  if (!m_vncSocket || !ZTKeyValueMessage::ParseNumber(Item(items, L"socket_index"), 0, 65535, index)) return;
  if (static_cast<uint16_t>(index) != m_vncSocket->GetIndex()) return;
  Log(L"close vnc socket to " + m_vncSocket->GetName() + L" on receive remote vnc close");
  if (!m_ownerCallback || !m_ownerCallback->CloseVncViewer(this, m_vncSocket)) m_vncSocket->CloseAsync();
}

void CZTUnit::OnDisconnectCommand(const std::wstring&, const Items& items, const std::string*) {
  if (items.count(L"replay") != 0) {
    if (m_vncSocket && (!m_ownerCallback || !m_ownerCallback->CloseVncViewer(this, m_vncSocket))) {
      m_vncSocket->CloseAsync();
    }
    SendText(L"header:disconnect" + Sep() + L"replay:1");
    if (m_chatSocket) m_chatSocket->CloseAsync();
  }
  TryDelete(false);
}

std::vector<ZTChatImage> CZTUnit::ReadPictures(const Items& items, const std::wstring& peerAccount) {
  std::vector<ZTChatImage> pictures;
  for (int i = 0; i < kMaxPicturesPerMessage; ++i) {
    const std::wstring n = std::to_wstring(i);
    const std::wstring name = Item(items, L"image" + n);
    if (name.empty()) break;
    ZTChatImage picture;
    picture.m_fileName = name;
    picture.m_position = WStrToInt(Item(items, L"image_pos" + n));
    picture.m_kind = WStrToInt(Item(items, L"image_type" + n));
    if (picture.m_kind == ZTChatImage::kUserEmotion) {
      std::wstring folder;
      GetAccountEmotionFolder(peerAccount, folder);
      picture.m_present = IsPlainFileName(name) && FileExists(folder + name);
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

void CZTUnit::AskForPicture(const std::wstring& command, const ZTChatImage& picture, const std::wstring* owner) {
  if (!IsPlainFileName(picture.m_fileName)) {
    Log(L"picture name " + picture.m_fileName + L" is not a plain file name, not asked for");
    return;
  }
  std::wstring message = L"header:" + command + Sep() + L"image:" + picture.m_fileName + Sep() + L"image_pos:" +
                         std::to_wstring(picture.m_position) + Sep() + L"image_type:" +
                         (picture.m_kind == ZTChatImage::kPictureFile ? L"0" : L"1");
  if (owner) message += Sep() + L"owner_unique_id:" + *owner;
  SendText(message);
}

void CZTUnit::OnChatMessageCommand(const std::wstring& header, const Items& items, const std::string*) {
  const bool forwarded = header == L"chat_record";
  if (forwarded && WStrToInt(Item(items, L"type")) == 0) {
    if (m_chatDialog) {
      m_chatDialog->AppendDisplayLine(
          L"----------------- " +
          CZTLanguage::GetInstance().GetText(L"Unit", L"is_switch_record", L"以上是转接前的聊天记录") +
          L" ---------------");
    }
    return;
  }
  const double time = WStringToDouble(Item(items, L"time"));
  const std::wstring text = Item(items, L"text");
  const std::vector<ZTChatImage> pictures = ReadPictures(items, m_peer.GetAccount());
  std::wstring storedFont;
  std::wstring shownFont;
  if (items.count(L"font_name") != 0) {
    CZTChatFont font;
    font.FromMap(items);
    storedFont = font.ToShortText();
    shownFont = font.ToText();
  }
  if (!forwarded) SaveRecord(2, time, text, storedFont, pictures);
  if (m_chatDialog) {
    std::wstring title;
    if (forwarded) {
      title = Item(items, L"remote_title");
      if (title.empty()) title = m_peer.GetDisplayName();
    }
    m_chatDialog->ShowChatMessage(time, text, shownFont, pictures, title);
  }
  const std::wstring owner = Item(items, L"remote_unique_id");
  for (const ZTChatImage& picture : pictures) {
    if (picture.m_kind != ZTChatImage::kPictureFile && picture.m_present) continue;
    AskForPicture(L"ask_chat_image", picture, forwarded ? &owner : nullptr);
    if (!m_chatSocket) return;
  }
}

void CZTUnit::OnWebChatRecordCommand(const std::wstring&, const Items& items, const std::string*) {
  const std::wstring owner = Item(items, L"remote_unique_id");
  for (const ZTChatImage& picture : ReadPictures(items, m_peer.GetAccount())) {
    if (picture.m_kind != ZTChatImage::kPictureFile && picture.m_present) continue;
    AskForPicture(L"ask_webchat_image", picture, &owner);
    if (!m_chatSocket) return;
  }
  OnWebChatRecord(items);
}

void CZTUnit::OnShakeCommand(const std::wstring&, const Items&, const std::string*) {
  if (m_chatDialog) m_chatDialog->OnShakeReceived();
}

std::wstring CZTUnit::FindRequestedPicture(bool web, const Items& items) {
  const std::wstring name = Item(items, L"image");
  const bool emotion = Item(items, L"image_type") == L"1";
  if (!IsPlainFileName(name)) {
    Log(L"asked for picture " + name + L", which is not a plain file name: refused");
    return std::wstring();
  }
  const std::wstring program = GetModuleFolder();
  if (web) {
    if (emotion) return m_ownProfile->EnsureEmotionFolder() + name;
    const std::wstring first = program + L"UserData\\Image\\" + name;
    return FileExists(first) ? first : program + L"UserData\\Download\\" + name;
  }
  const std::wstring owner = Item(items, L"owner_unique_id");
  if (!owner.empty() && owner != m_ownProfile->GetAccount()) {
    if (!IsPlainFileName(owner)) {
      Log(L"asked for a picture of owner " + owner + L", which is not a plain account id: refused");
      return std::wstring();
    }
    std::wstring folder;
    if (emotion) {
      GetAccountEmotionFolder(owner, folder);
    } else {
      GetAccountImageFolder(owner, folder);
    }
    return folder + name;
  }
  if (emotion) return m_ownProfile->EnsureEmotionFolder() + name;
  const std::wstring own = m_ownProfile->GetImageFolder() + name;
  return FileExists(own) ? own : m_peer.GetImageFolder() + name;
}

void CZTUnit::OnAskImageCommand(const std::wstring& header, const Items& items, const std::string*) {
  const std::wstring path = FindRequestedPicture(header == L"ask_webchat_image", items);
  if (path.empty() || !m_chatSocket) return;
  std::string bytes;
  if (!ReadFileToString(path, bytes) || bytes.empty()) return;
  const std::wstring text = L"header:reply_chat_image" + Sep() + L"image:" + Item(items, L"image") + Sep() +
                            L"image_pos:" + ZTKeyValueMessage::WithoutSeparator(Item(items, L"image_pos")) + Sep() +
                            L"image_type:" + ZTKeyValueMessage::WithoutSeparator(Item(items, L"image_type")) + Sep() +
                            L"data_length:" + std::to_wstring(bytes.size()) + Sep() + L"data:";
  SendFrameBytes(text, &bytes);
}

void CZTUnit::OnReplyImageCommand(const std::wstring&, const Items& items, const std::string* data) {
  const std::wstring name = Item(items, L"image");
  if (!IsPlainFileName(name)) {
    Log(L"picture " + name + L" from the peer is not a plain file name: ignored");
    return;
  }
  if (!data) {
    Log(L"picture " + name + L" came without data: ignored");
    return;
  }
  long long length = 0;
  ZTKeyValueMessage::ParseNumber(Item(items, L"data_length"), 0, CZTUnitBase::kMaxFrameBytes, length);
  const size_t count = std::min(static_cast<size_t>(length), data->size());
  const int kind = WStrToInt(Item(items, L"image_type"));
  const std::wstring folder = kind != ZTChatImage::kPictureFile ? m_peer.EnsureEmotionFolder() : m_peer.GetImageFolder();
  const std::wstring path = folder + name;
  if (!WriteStringToFile(path, data->data(), count, false)) {
    Log(L"picture " + name + L" could not be written to " + path);
    return;
  }
  const std::wstring position = Item(items, L"image_pos");
  OnChatImageSaved(path, position);
  if (m_chatDialog) m_chatDialog->OnPictureReceived(name, path, position);
}

void CZTUnit::OnClipboardTextCommand(const std::wstring&, const Items& items, const std::string*) {
  if (m_unitCallback) m_unitCallback->OnClipboardText(Item(items, L"text"));
}
