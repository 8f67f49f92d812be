// The smaller windows of a support session as its unit sees them: the proxy-child chooser and the
// appraisal window (the remote notice window's owner is in CZTSupportUnitCallback.h). The window classes live in a higher layer.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

// The chooser of the account a proxy customer is served on: its main client or a child account.
class CZTSelectProxyChildDlgInterface {
 public:
  virtual ~CZTSelectProxyChildDlgInterface() = default;
  virtual void Show() = 0;
  // Closes the window; its final message follows.
  virtual void Close() = 0;
};

class CZTSelectProxyChildDlgCallback {
 public:
  virtual ~CZTSelectProxyChildDlgCallback() = default;
  // OK: the unique id of the row clicked last (empty when none was).
  virtual void OnProxyChildChosen(const std::wstring& uniqueId) = 0;
  virtual void OnProxyChildCancelled() = 0;
  // Once, after the window is gone: the owner deletes the dialog.
  virtual void OnSelectProxyChildDlgFinal(CZTSelectProxyChildDlgInterface* dialog) = 0;
};

class CZTAppraiseDlgCallback {
 public:
  virtual ~CZTAppraiseDlgCallback() = default;
  // The agent confirmed the appraisal window: the score in decimal, the customer's comment and
  // the service session the appraisal belongs to.
  virtual void OnAppraiseConfirmed(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) = 0;
};

// One appraisal of a customer, as the hub hands it over.
struct ZTAppraisal {
  std::wstring account;
  std::wstring title;
  int32_t score = 0;
  uint8_t solved = 0;
  uint8_t second = 0;
  uint8_t third = 0;
  std::wstring comment;
  std::wstring extra;
};
