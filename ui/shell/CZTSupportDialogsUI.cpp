/*
 * Connects support sessions to their dialog windows through two adapters with opposite ownership.
 * PasswordDialog owns its window and deletes it in its destructor; RemoteNotice leaves that to the
 * window, which deletes itself after its final message. Both adapters delete themselves when their
 * window reports its end, so the session must not delete the returned pointer and must drop it on
 * the owner's final-message call. If the window can't be created, the factory cleans up and
 * returns null.
 */
#include "ui/shell/CZTSupportDialogsUI.h"

#include "ui/shell/CZTInputPasswordDlg.h"
#include "ui/shell/CZTRemoteNotifyDlg.h"

namespace {

// The connect-password dialog of one session; deleted with the dialog, after the session heard
// of its end.
class PasswordDialog : public CZTInputPasswordDlgInterface, public CZTInputPasswordDlgCallback {
 public:
  explicit PasswordDialog(CZTInputPasswordDlgOwner* owner)
      : m_owner(owner), m_dialog(new CZTInputPasswordDlg(false, false, L"", this)) {}
  bool Create(HWND parent) {
    if (!m_dialog->CreateWithStyle(parent, L"")) return false;
    m_dialog->FitToContent();
    m_dialog->CenterWindow();
    // It shows once every announced request of the customer arrived.
    ::ShowWindow(m_dialog->GetHWND(), SW_HIDE);
    return true;
  }
  ~PasswordDialog() override { delete m_dialog; }

  void AddSession(const std::wstring& clientName, const std::wstring& userName, int state,
                  const std::wstring& sessionName, const std::wstring& sessionId) override {
    m_dialog->AddSession(clientName, userName, state, sessionName, sessionId);
  }
  void Show() override { m_dialog->ShowWindow(); }
  // Does nothing once the window is gone, so closing twice does no harm while this object lives.
  void Close() override {
    if (HasWindow()) m_dialog->Close();
  }
  bool HasWindow() const override { return m_dialog->GetHWND() && IsWindow(m_dialog->GetHWND()); }

  void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password, const std::wstring&) override {
    m_owner->OnPasswordEntered(sessionId, password);
  }
  void OnPasswordCancelled() override { m_owner->OnPasswordCancelled(); }
  void OnPasswordDlgClosed(CZTInputPasswordDlg*) override {
    // Copied to a local because delete this ends m_owner, and the dialog with it. When the owner
    // is called, the interface pointer it holds is already dead.
    CZTInputPasswordDlgOwner* owner = m_owner;
    delete this;
    owner->OnInputPasswordDlgFinalMessage();
  }

 private:
  CZTInputPasswordDlgOwner* m_owner;
  CZTInputPasswordDlg* m_dialog;
};

// The remote notice of one session; the window deletes itself, and this with it.
class RemoteNotice : public CZTRemoteNotifyDlgInterface, public CZTRemoteNotifyDlgCallback {
 public:
  RemoteNotice(const std::wstring& description, CZTRemoteNotifyDlgOwner* owner)
      : m_owner(owner), m_window(new CZTRemoteNotifyDlg(description, this)) {}
  bool Create(HWND parent) {
    if (!m_window->CreateWithStyle(parent, L"")) return false;
    m_window->CenterWindow();
    // Starts hidden and off screen, until the first ShowMessage.
    m_window->HideAway();
    return true;
  }
  // A window that could not be made.
  void Discard() {
    // Without a window there is no final message, so nothing else would delete these two objects.
    // The destructor does not touch m_window.
    delete m_window;
    delete this;
  }

  void ShowMessage(const std::wstring& text) override { m_window->ShowMessage(text); }
  void HideAway() override { m_window->HideAway(); }
  bool IsVisible() const override { return IsWindowVisible(m_window->GetHWND()) != FALSE; }
  // DestroyWindow sends the window's last messages before it returns, so OnRemoteNotifyFinal may
  // already have deleted this object: use no member after it.
  void Close() override { DestroyWindow(m_window->GetHWND()); }

  void OnRemoteNotifyClose() override { m_owner->OnRemoteNotifyClose(); }
  void OnRemoteNotifyFinal(CZTRemoteNotifyDlg*) override {
    // The owner is told while this object still exists. The window is not deleted here, because
    // its own final message does that next.
    m_owner->OnRemoteNotifyFinal();
    delete this;
  }

 private:
  CZTRemoteNotifyDlgOwner* m_owner;
  CZTRemoteNotifyDlg* m_window;
};

}  // namespace

CZTInputPasswordDlgInterface* CZTSupportDialogsUI::CreateInputPasswordDialog(CZTInputPasswordDlgOwner* owner,
                                                                            HWND parent) {
  auto* dialog = new PasswordDialog(owner);
  if (dialog->Create(parent)) return dialog;
  // A plain delete is enough, as the destructor frees the dialog too.
  delete dialog;
  return nullptr;
}

CZTRemoteNotifyDlgInterface* CZTSupportDialogsUI::CreateRemoteNotifyDialog(const std::wstring& description,
                                                                           CZTRemoteNotifyDlgOwner* owner, HWND parent) {
  auto* notice = new RemoteNotice(description, owner);
  if (notice->Create(parent)) return notice;
  notice->Discard();
  return nullptr;
}
