#include "ui/chat/CZTWindowImplChildrenChat.h"

#include "foundation/CZTLog.h"
#include "foundation/window_helpers.h"

void CZTWindowImplChildrenChat::ShowChat() {
  if (m_frame) {
    m_frame->ShowChild(this);
    return;
  }
  ShowWindow(true, true);
}

void CZTWindowImplChildrenChat::FlashChat() {
  if (m_frame) {
    m_frame->FlashChild(this);
    return;
  }
  FlashWindow(m_hWnd, TRUE);
}

void CZTWindowImplChildrenChat::ShakeChat() {
  if (m_frame) {
    m_frame->ShakeChild(this);
    return;
  }
  ShakeWindow(m_hWnd);
}

void CZTWindowImplChildrenChat::EnableCloseButton() {
  if (m_frame) m_frame->EnableChildClose(this);
}

void CZTWindowImplChildrenChat::DisableCloseButton() {
  if (m_frame) m_frame->DisableChildClose(this);
}

void CZTWindowImplChildrenChat::SetHeadRemote(bool remote) {
  if (m_frame) m_frame->SetChildRemoteHead(this, remote);
}

void CZTWindowImplChildrenChat::SetTransferring(bool transferring) {
  if (m_frame) m_frame->SetChildTransferring(this, transferring);
}

void CZTWindowImplChildrenChat::SetChatTitle(const std::wstring& title) {
  if (m_frame) m_frame->SetChildTitle(this, title);
}

void CZTWindowImplChildrenChat::ShowFrame(bool show) {
  if (m_frame) m_frame->ShowFrame(show);
}

bool CZTWindowImplChildrenChat::IsChatZoomed() {
  if (m_frame) return m_frame->IsFrameZoomed();
  return IsZoomed(m_hWnd) != FALSE;
}

void CZTWindowImplChildrenChat::FitToFrame() {
  if (!m_frame) return;
  int width = 0, height = 0;
  m_frame->GetChildSize(width, height);
  SetInitSize(width, height);
}

void CZTWindowImplChildrenChat::SetInitSize(int width, int height) {
  WriteLog(L"Set Init Child Size Width=" + std::to_wstring(width) + L" height=" + std::to_wstring(height));
  m_PaintManager.SetInitSize(width, height);
  ResizeClient(width, height);
}

void CZTWindowImplChildrenChat::ResizeChat(int width, int height) {
  SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOREDRAW);
  UpdateWindow(m_hWnd);
}

void CZTWindowImplChildrenChat::SetChatBackground(const std::wstring& image) {
  DuiLib::CControlUI* background = FindControl(L"bg_chat");
  if (!background) return;
  background->SetBkImage(image.c_str());
  background->SetTag(0);
}

void CZTWindowImplChildrenChat::OnCloseButton(DuiLib::TNotifyUI&) {
  if (m_frame) {
    m_frame->CloseChild(this);
    return;
  }
  CloseOnce();
}

LRESULT CZTWindowImplChildrenChat::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_frame) return CZTWindowImplBase::HandleMessage(message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      m_frame->OnChildMessage(this, message, wParam, lParam);
      break;
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN:
      ::SetFocus(m_hWnd);
      break;
    case WM_KILLFOCUS:
      return 0;
    case WM_NCLBUTTONDOWN:
      m_frame->OnChildMessage(this, message, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      m_frame->OnChildMessage(this, message, wParam, lParam);
      // The frame handles the posted double click later; the chat shows the state it will take.
      SetZoomedLook(!m_frame->IsFrameZoomed());
      return 0;
    case WM_SYSCOMMAND:
      // Exactly these three commands (the caption buttons send them); the low bits are not masked.
      if (wParam == SC_MINIMIZE || wParam == SC_MAXIMIZE || wParam == SC_RESTORE) {
        m_frame->OnChildMessage(this, message, wParam, lParam);
        return 0;
      }
      break;
    default:
      break;
  }
  return CZTWindowImplBase::HandleMessage(message, wParam, lParam);
}
