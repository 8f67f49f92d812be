// The smaller windows of a support session as its unit sees them: the proxy-child chooser and the
// appraisal window (the remote notice window's owner is in CZTSupportUnitCallback.h). The window classes live in a higher layer.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

class CZTSelectProxyChildDlgCallback {
 public:
  virtual ~CZTSelectProxyChildDlgCallback() = default;
  virtual void OnProxyChildSelected(const std::wstring& child) = 0;
  virtual void OnProxyChildCancelled() = 0;
  // Once, after the dialog is gone.
  virtual void OnSelectProxyChildDlgFinalMessage() = 0;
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
