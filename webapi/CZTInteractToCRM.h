// Client of a customer's own CRM server: JSON posts to the CRM address of the agent's profile,
// each carrying the CRM login and a process-wide request number.
//
// Results come back through CZTInteractToCRMCallback::OnCrmResult on the thread that calls
// ProcessResults (the main thread), after the ready callback (a web worker) asked for it.
#pragma once

#include <memory>
#include <string>

#include "webapi/CZTInteractToWeb.h"
#include "webapi/CZTInteractToWebGetData.h"

class CZTInteractToCRMCallback {
 public:
  virtual ~CZTInteractToCRMCallback() = default;
  // result 0: the server answered; -1: the request failed. text: the reply with its "\uXXXX"
  // escapes turned into UTF-8.
  virtual void OnCrmResult(int result, int kind, int context, const std::string& text, const std::wstring& tag) = 0;
};

class CZTInteractToCRM : public CZTInteractToWebGetData {
 public:
  // The profile's first and second CRM addresses ("http://host[:port]/path"); useSecond picks one.
  CZTInteractToCRM(const std::wstring& firstCrmAddress, const std::wstring& secondCrmAddress,
                   CZTInteractToCRMCallback* callback, bool useSecond);
  // Whether text is a CRM server address this client can reach ("scheme://host[:port]/path").
  // One that is not is logged, once for as long as it stays the same: every session of the
  // agent makes a client from the same profile.
  static bool CheckServerAddress(const std::wstring& text);
  ~CZTInteractToCRM() override;

  bool HasWebConnection() const { return web_ != nullptr; }
  bool IsReady() const { return ready_; }
  // Where "result ready" goes (a web worker thread); the owner then calls ProcessResults.
  void SetResultReadyCallback(CZTInteractToWebCallback* callback);
  void ProcessResults();

  void SetPasswordLogin(const std::wstring& loginName, const std::wstring& crmUser, const std::wstring& crmCredential);
  void SetAuthCodeLogin(const std::wstring& loginName, const std::wstring& code);
  // Queues a POST of the JSON body to the CRM path + path; false without a web connection.
  bool PostRequest(int kind, int contextValue, const std::wstring& path, const std::wstring& jsonBody,
                   const std::wstring& tag = std::wstring());
  void Stop();

  void OnWebReply(const ZTWebResult& result) override;

  // Every "\u" and four hex digits becomes the UTF-8 form of that character (a surrogate pair
  // one character, a lone surrogate U+FFFD); the rest stays as it is.
  static std::string UnescapeUnicode(const std::string& text);

 private:
  std::unique_ptr<CZTInteractToWeb> client_;
  CZTInteractToCRMCallback* callback_;
  std::string crmPath_;
  std::string loginQuery_;
  std::string loginQueryForLog_;
  bool ready_ = false;
};
