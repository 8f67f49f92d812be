// The request handlers of the control interface, one per path. Every handler answers exactly
// once, with the reply document {"errorcode", "message"} (wrapped for JSONP when asked).
//
// All of them run on the service's event-loop thread.
#pragma once

#include <event2/http.h>

#include <string>

class CHTTPServer;
class CZTLinkserviceService;

void RegisterApiPaths(CHTTPServer& server, CZTLinkserviceService* service);

void HandleGetSessionKey(evhttp_request* request, void* service);
void HandleStartClient(evhttp_request* request, void* service);
void HandleStartRemote(evhttp_request* request, void* service);
void HandleLogout(evhttp_request* request, void* service);
void HandleQueryState(evhttp_request* request, void* service);
// Any other path: "1" "Un-implemented methods!".
void HandleUnregisteredPath(evhttp_request* request, void* service);

// The reply document in the styled form: members in name order, three blanks of indent, one
// line feed at the end.
std::string MakeReplyDocument(const std::string& code, const std::string& message);
// The body for a request: the document, or callback "(" document ")" when a callback is given.
std::string MakeReplyBody(const std::string& document, const std::string& callback);

void SendJsonReply(evhttp_request* request, const std::string& code, const std::string& message);

// Start requests a caller session may make within kStartWindowMs; more are answered as too
// frequent.
constexpr size_t kStartsPerWindow = 5;
constexpr unsigned kStartWindowMs = 10000;
constexpr unsigned kRemoteGateMs = 5500;
