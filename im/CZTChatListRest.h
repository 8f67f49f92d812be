// The visitor session list's calls to the IM agents REST service: the current sessions and the
// queue (configInfo), starting, joining and ending a visitor's service, and a robot chat's lines.
// Requests go through the IM request worker; replies come back to OnRESTReply.
//
// The session list itself (its rows, chat windows, message boxes and the main window it reports
// to) derives from this class and implements the operations below that are pure virtual.
//
// Threads: the builders and the replies of kinds 2, 3, 4 and 6 run on the main thread (those
// replies are posted back as tasks through PostTask); the end reply (kind 5), and a resend of the
// end request, run on the worker's thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "im/CZTIMMessage.h"
#include "im/ZTChatSessionItem.h"
#include "platform/base/thread_checker.h"
#include "webapi/CZTIMWebRequester.h"
#include "webapi/ZTWebCallbackBase.h"

namespace Json {
class Value;
}

class CZTChatListRest {
 public:
  enum RequestKind { kInitData = 2, kBeginService = 3, kJoinService = 4, kEndService = 5, kRobotRecord = 6 };
  static constexpr int kRequestTimeoutMs = 10000;

  CZTChatListRest();
  virtual ~CZTChatListRest();
  CZTChatListRest(const CZTChatListRest&) = delete;
  CZTChatListRest& operator=(const CZTChatListRest&) = delete;

  // baseUrl: the service's address before "/vmt2016/api/v1/im/agents/" (a setting).
  void Init(CZTIMWebRequester* requester, const std::wstring& baseUrl, const std::wstring& companyId,
            const std::wstring& clientId);
  // How long a resend waits after each token error of the same request, one entry per resend;
  // after the last one the request is given up.
  void SetTokenResendDelays(const std::vector<int>& delaysMs) { m_resendDelaysMs = delaysMs; }

  void RequestInitData();
  void BeginService(const ZTChatSessionItem& item);
  void JoinService(const ZTChatSessionItem& item);
  void EndService(const ZTChatSessionItem& item);
  void RequestChatHistory(const ZTChatSessionItem& item);

  // context: the request's ZTChatSessionItem copy (owned from here on) or 0.
  void OnRESTReply(int kind, std::string& reply, intptr_t context);
  void PostUITask(ZTWebCallbackBase* task) { PostTask(task); }

  // The queue reminder was clicked: the queued visitor named key gets its service started.
  void OnNotifyView(const std::wstring& key, int index);

  // The list's state (main thread).
  bool m_bInitDataLoaded = false;
  int m_chatLimit = 0;
  int m_chatMode = 1;
  int m_unreadCount = 0;
  std::vector<ZTChatSessionItem> m_curSessions;
  std::vector<ZTChatSessionItem> m_queue;
  // Made with new; the list deletes the entries it drops, and those left at its end.
  std::vector<ZTChatWindowEntry*> m_chatWindows;

 protected:
  // What the session list and the main window do; see the class comment for the threads.
  virtual void PostTask(ZTWebCallbackBase* task) = 0;  // to the main thread; deletes it when it cannot
  virtual void JoinRoom(const std::wstring& roomName, const std::wstring& since) = 0;
  virtual void SetNoUnread(bool none) = 0;
  virtual void ActivateMainWindow() = 0;
  virtual void ShowMessageBox(const std::wstring& text, bool ownedByMainWindow) = 0;
  virtual void AddToCurList(const ZTChatSessionItem& item, const std::wstring& displayName,
                            const std::wstring& kind) = 0;
  virtual void ShowQueueList(int mode) = 0;
  virtual void UpdateQueueTip() = 0;
  virtual void UpdateCounters() = 0;
  // The entry's open window, if any, clears its chat display.
  virtual void ClearChat(ZTChatWindowEntry& entry) = 0;
  // Moves the visitor from the queue to the current sessions and opens its chat with the lines.
  virtual void AcceptSession(const ZTChatSessionItem& item, const std::vector<ZTIMQueueItem>& lines) = 0;
  // A queue entry of the configInfo reply (no custom content).
  virtual void OnIMControlMessage(const ZTIMQueueItem& item) = 0;

  void OnInitData(const Json::Value& root);
  void OnBeginService(const Json::Value& root, ZTChatSessionItem* context);
  void OnJoinService(const Json::Value& root, ZTChatSessionItem* context);
  void OnEndService(const Json::Value& root, ZTChatSessionItem* context);
  void OnRobotRecord(const Json::Value& root, ZTChatSessionItem* context);

 private:
  std::wstring ServicesUrl() const;
  void Queue(int kind, const std::wstring& url, const std::wstring& method, const std::string& body,
             const ZTChatSessionItem* item, bool direct, int delayMs);
  void QueueService(int kind, const ZTChatSessionItem& item, int delayMs);
  void QueueInitData(int delayMs);
  void QueueHistory(const ZTChatSessionItem& item, int delayMs);
  // The wait before the next resend of this request after a token error, or -1: give up.
  int NextResendDelay(int kind, const ZTChatSessionItem* item);
  void ForgetResends(int kind, const ZTChatSessionItem* item);
  void HandleTokenError(int kind, ZTChatSessionItem* context);

  CZTIMWebRequester* m_requester = nullptr;
  // The sessions of the requests on their way: a reply takes its own; those whose requests the
  // requester dropped unanswered (it stopped first) go with the list.
  std::mutex m_contextsLock;
  std::set<ZTChatSessionItem*> m_contexts;
  std::wstring m_baseUrl;
  std::wstring m_companyId;
  std::wstring m_clientId;
  std::vector<int> m_resendDelaysMs;
  // The main thread: the one that made the list.
  ThreadChecker m_mainThread;
  // Token errors in a row per request (kind and visitor); the end reply counts on the worker.
  std::mutex m_resendLock;
  std::map<std::wstring, size_t> m_resends;
};
