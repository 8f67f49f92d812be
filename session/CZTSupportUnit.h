// The support session on one chat stream. For now it answers the party's introduction
// ("connect") or takes the answer to its own ("connected"), opens the party's chat window then,
// and carries the common unit protocol; the session's handshake, windows and service come with
// the rest of the support session.
//
// Threads: main thread only.
#pragma once

#include "session/CZTUnit.h"

class CZTSupportUnit : public CZTUnit {
 public:
  CZTSupportUnit(bool outgoing, CZTContainer* hub, CZTUnitCallback* owner);

  bool IsChatWindowOpen() override { return m_chatDialog != nullptr; }
  void SetChatHeadRemote(bool) override {}
  void OnWebChatRecord(const Items&) override {}
  void OnViewerCommand(const std::wstring& command, const std::wstring& data) override;
  void HandleSessionMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                            const std::string* data, bool& handled) override;
  void HandleServiceMessage(const std::wstring&, const std::wstring&, const Items&, const std::string*,
                            bool&) override {}
  void OnChatImageSaved(const std::wstring& path, const std::wstring& position) override;

  bool IsOutgoing() const { return m_outgoing; }

 private:
  // The party's chat window, once it has introduced itself.
  void OpenChatWindow();

  bool m_outgoing;
};
