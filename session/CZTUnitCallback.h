// What a unit reports to its owner, the hub. Called on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

class CZTUnitBase;
class CZTJingleSocket;

class CZTUnitBaseCallback {
 public:
  virtual ~CZTUnitBaseCallback() = default;
  virtual void OnFirstPacket(CZTUnitBase* unit, CZTJingleSocket* stream) = 0;
  virtual void OnChatSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) = 0;
  virtual void OnVncSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) = 0;
  // The owner forgets the stream and calls the unit's ForgetSocket.
  virtual void OnChatSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) = 0;
  virtual void OnVncSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) = 0;
  // Before the unit closes a remote-view stream itself: true when the viewer on it was asked to
  // close (which closes the stream in turn); false when the unit is to close it.
  virtual bool CloseVncViewer(CZTUnitBase* unit, CZTJingleSocket* stream) = 0;
  // Once, when the unit is done: the owner removes it from its map and deletes it.
  virtual void OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) = 0;
};

class CZTUnitCallback : public CZTUnitBaseCallback {
 public:
  virtual HWND GetMainWindow() = 0;
  virtual void ShowMainWindowTip(const std::wstring& text) = 0;
  // Clipboard text received from the party.
  virtual void OnClipboardText(const std::wstring& text) = 0;
};
