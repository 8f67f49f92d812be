/*
 * Answers the control interface's paths with small JSON or JSONP replies. Each request is first
 * admitted by peer address, Host, page and callback name; four of the paths then share
 * HandleWithParameters, steered by a HandlerKind, which checks the parameters and authcode,
 * compares the caller with the running client and ends by starting the launcher or the reaper, or
 * by reporting the state. The remote gate and the start counts live in the service object without
 * a lock, which holds because the handlers run one at a time on the loop's thread.
 */
#include "linkservice/api_handlers.h"

#include <event2/buffer.h>
#include <event2/http_struct.h>
#include <event2/keyvalq_struct.h>
#include <json/json.h>

#include <algorithm>
#include <cstring>

#include "linkservice/CHTTPServer.h"
#include "linkservice/CZTLinkserviceService.h"
#include "linkservice/caller_process.h"
#include "linkservice/program_folder.h"
#include "linkservice/request_query.h"
#include "linkservice/service_log.h"
#include "linkservice/session_key.h"

namespace {

constexpr const char* kReason = "Client";

// What differs between the four handlers that take start parameters.
struct HandlerKind {
  const char* prefix;            // of the log lines
  const char* action;            // the imparam action it serves
  bool gate;                     // the remote gate
  bool start;                    // ends by starting the launcher
  bool findsCaller;              // looks for the calling process and its session
  const char* parameterMessage;  // the 403 message of a failed parameter check
  const char* parseLine;         // %s: the decoded text, when the line shows it
  bool parseLineShowsText;
  const char* noParamLine;
};

// The flags choose the path through HandleWithParameters. A login has no gate, but needs the
// caller's process and session, which are handed to StartLinkopener.
constexpr HandlerKind kStartClient = {"Login", "login", false, true, true,
                                      "empty authcode or username, or invalid action", "Login:parse json fail\n",
                                      false, "Login fail:no param\n"};
constexpr HandlerKind kStartRemote = {"Remote", "remote", true, true, true, "invalid param",
                                      "Remote:parse json fail\n", false, "Start Remote fail:no param\n"};
// Finding the caller without starting anything is what marks a logout in the tests below.
constexpr HandlerKind kLogout = {"Logout", "logout", false, false, true, "invalid param",
                                 "Logout:parse json param [%s] fail\n", true, "Logout fail:no param\n"};
// With all three flags false, a query skips the caller and session checks and ends by reporting
// the state.
constexpr HandlerKind kQuery = {"Query", "query", false, false, false, "invalid param",
                                "Query:parse json param [%s] fail\n", true, "Query fail:no param\n"};

std::string StyledDocument(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}

const char* HeaderOf(evhttp_request* request, const char* name) {
  return evhttp_find_header(evhttp_request_get_input_headers(request), name);
}

std::string JsonpCallback(evhttp_request* request) {
  const char* uri = evhttp_request_get_uri(request);
  // A missing parameter and an empty one are treated alike by the callers: both mean a plain JSON
  // reply.
  return GetQueryValue(ParseRequestQuery(uri ? uri : ""), "jsoncallback");
}

void Send(evhttp_request* request, const std::string& code, const std::string& message, const std::string& callback) {
  evbuffer* body = evbuffer_new();
  if (!body) return;
  const std::string text = MakeReplyBody(MakeReplyDocument(code, message), callback);
  if (evbuffer_add(body, text.data(), text.size()) != 0) {
    WriteServiceLog("Call evbuffer_add failed!\n");
    evbuffer_free(body);
    return;
  }
  evkeyvalq* headers = evhttp_request_get_output_headers(request);
  // With sniffing switched off, a browser runs a JSONP reply as a script only under a script type,
  // so the type must follow the callback.
  evhttp_add_header(headers, "Content-Type",
                    callback.empty() ? "application/json; charset=utf-8" : "application/javascript; charset=utf-8");
  evhttp_add_header(headers, "X-Content-Type-Options", "nosniff");
  // The HTTP status is 200 even for refusals; the outcome is in errorcode, so that a JSONP page,
  // whose script would not run on an error status, can still read it.
  evhttp_send_reply(request, 200, kReason, body);
  // Sending moves the content out of the buffer but leaves the buffer itself to the caller.
  evbuffer_free(body);
}

// The peer's address and port as the connection has them.
bool PeerOf(evhttp_request* request, std::string* address, uint16_t* port) {
  evhttp_connection* connection = evhttp_request_get_connection(request);
  // On false the outputs are untouched, so callers set them beforehand.
  if (!connection) return false;
  char* host = nullptr;
  ev_uint16_t peerPort = 0;
  evhttp_connection_get_peer(connection, &host, &peerPort);
  *address = host ? host : "";
  *port = peerPort;
  return true;
}

bool IsLoopbackAddress(const std::string& address) {
  // Covers all of 127.x.x.x, the IPv6 loopback and IPv4 loopback addresses mapped into IPv6. An
  // empty or short address simply does not match.
  return address.compare(0, 4, "127.") == 0 || address == "::1" || address.compare(0, 11, "::ffff:127.") == 0;
}

// Other web sites (through a name that resolves to this machine) and other machines are kept
// out before any handler looks at the request.
bool AdmitRequest(evhttp_request* request, CZTLinkserviceService* service) {
  std::string address;
  uint16_t peerPort = 0;
  if (!PeerOf(request, &address, &peerPort) || !IsLoopbackAddress(address)) {
    WriteServiceLog("Refused request from address [%s]\n", address.c_str());
    Send(request, "403", "request refused", std::string());
    return false;
  }
  const char* host = HeaderOf(request, "Host");
  if (!host || !IsLoopbackHost(host, service->GetPort())) {
    // The header is the sender's own text, so only its first 64 characters reach the log.
    std::string shown = host ? std::string(host).substr(0, 64) : std::string();
    WriteServiceLog("Refused request for host [%s]\n", shown.c_str());
    Send(request, "403", "request refused", std::string());
    return false;
  }
  // A page of another site may still reach the interface through the agent's browser (a script
  // tag for JSONP): the browser names the page, and only the installation's own pages are served.
  const char* origin = HeaderOf(request, "Origin");
  const char* referer = HeaderOf(request, "Referer");
  if (!IsOwnWebPage(origin, referer, service->OwnWebHosts())) {
    // Finds which header to name in the log: Origin if it fails by itself, otherwise Referer.
    const char* refused = origin && !IsOwnWebPage(origin, nullptr, service->OwnWebHosts()) ? origin : referer;
    const std::string host = PageHost(refused ? refused : "");
    WriteServiceLog("Refused request from a page of [%s]\n", host.empty() ? "no web address" : host.c_str());
    Send(request, "403", "request refused", std::string());
    return false;
  }
  const std::string callback = JsonpCallback(request);
  // The name is written in front of the reply as script text, so an unsuitable one is refused, and
  // that refusal is sent without any callback.
  if (!callback.empty() && !IsSafeCallbackName(callback)) {
    WriteServiceLog("Refused request with callback [%s]\n", MaskSecretKeepingPrefix(callback).c_str());
    Send(request, "403", "invalid callback", std::string());
    return false;
  }
  return true;
}

// Start requests of one caller session within the window, the new one counted.
bool WithinStartRate(CZTLinkserviceService& service, long session, DWORD now) {
  std::vector<DWORD>& recent = service.m_recentStarts[session];
  // Old ticks go before the count is taken. The unsigned difference stays right when the tick
  // counter wraps: from 0xFFFFFF00 to 0x00000100 is 0x200, or 512 ms.
  recent.erase(std::remove_if(recent.begin(), recent.end(),
                              [now](DWORD tick) { return static_cast<DWORD>(now - tick) >= kStartWindowMs; }),
               recent.end());
  // A refused request is not recorded, so repeated refusals do not lengthen the wait.
  if (recent.size() >= kStartsPerWindow) return false;
  recent.push_back(now);
  return true;
}

// Takes login, remote, logout and query requests through one fixed order of steps: admission,
// gate, decoding, parameters, authcode, caller, client state, action. Every exit sends exactly one
// reply and returns at once; a new step must do the same, since evhttp takes the request over once
// a reply is sent.
void HandleWithParameters(evhttp_request* request, void* context, const HandlerKind& kind) {
  auto* service = static_cast<CZTLinkserviceService*>(context);
  if (!service) {
    WriteServiceLog("%s", kind.noParamLine);
    SendJsonReply(request, "500", "Invalid parameters!");
    return;
  }
  if (!AdmitRequest(request, service)) return;
  const char* P = kind.prefix;
  // Taken once on arrival, so that the gate is tested and later moved with the same tick. Kinds
  // without a gate leave it 0 and must not use it as a time.
  const DWORD arrival = kind.gate ? service->Environment().tickCount() : 0;

  const char* uri = evhttp_request_get_uri(request);
  const QueryList query = ParseRequestQuery(uri ? uri : "");
  // Tested before any decoding, so a request that comes too early costs little and does not move
  // the gate.
  if (kind.gate && static_cast<DWORD>(arrival - service->m_lastRemoteTick) < kRemoteGateMs) {
    WriteServiceLog("Start Remote too frequently\n");
    SendJsonReply(request, "809", "Request too frequently, wait 5s");
    return;
  }
  const std::string authcode = GetQueryValue(query, "authcode");
  const std::string imparam = GetQueryValue(query, "imparam");
  Json::Value document;
  std::string decoded;
  if (!DecodeImParam(imparam, document, decoded)) {
    if (kind.parseLineShowsText) {
      // The decoded text may carry secrets, so it is masked before it is logged.
      WriteServiceLog(kind.parseLine, MaskSecretKeepingPrefix(decoded).c_str());
    } else {
      WriteServiceLog("%s", kind.parseLine);
    }
    SendJsonReply(request, "500", "parse param fail");
    return;
  }
  std::string action, username, uniqueid;
  bool readable = ReadImParamText(document, "action", action) && ReadImParamText(document, "username", username);
  // Only remote starts must carry a uniqueid; for the other kinds it stays empty and is not
  // checked.
  if (kind.gate) readable = readable && ReadImParamText(document, "uniqueid", uniqueid);
  std::string refusal;
  // Runs on the imparam text as received, because that same text is later given to
  // StartLinkopener.
  if (kind.start && readable) refusal = CheckStartParameters(imparam);
  // All conditions must hold together. A remote start also needs a uniqueid of exactly 9 bytes,
  // and both starts refuse a double quote in imparam, as the launcher's link argument is itself
  // written in quotes.
  const bool valid = readable && refusal.empty() && !authcode.empty() && !username.empty() && action == kind.action &&
                     (!kind.gate || uniqueid.size() == 9) &&
                     (!kind.start || imparam.find('"') == std::string::npos);
  if (!valid) {
    const std::string key = MaskSecretKeepingPrefix(authcode);
    if (kind.gate) {
      WriteServiceLog("%s:invalid param key=[%s], username=[%s], action=[%s], id=[%s]\n", P, key.c_str(),
                      username.c_str(), action.c_str(), uniqueid.c_str());
    } else {
      WriteServiceLog("%s:invalid param key=[%s], username=[%s], action=[%s]\n", P, key.c_str(), username.c_str(),
                      action.c_str());
    }
    if (!refusal.empty()) WriteServiceLog("%s:start parameters refused: %s\n", P, refusal.c_str());
    SendJsonReply(request, "403", kind.parameterMessage);
    return;
  }
  // The key is checked against the user name and the service's local time, the same clock
  // HandleGetSessionKey makes keys from.
  if (!CheckAuthCode(authcode, username, service->Environment().localTime())) {
    WriteServiceLog("%s:invalid session key [%s]\n", P, MaskSecretKeepingPrefix(authcode).c_str());
    SendJsonReply(request, "403", "invalid authcode!");
    return;
  }
  // Every remote request that proves the shared text moves the gate, whatever its end; one
  // without it does not, so that no page in the browser can hold remote starts shut.
  if (kind.gate) service->m_lastRemoteTick = arrival;

  long callerPid = -1;
  long callerSession = -1;
  if (kind.findsCaller) {
    std::string address;
    uint16_t callerPort = 0;
    PeerOf(request, &address, &callerPort);
    // The caller is the local process that owns the other end of this connection: its port is the
    // peer port, and the service's own port is the remote one.
    callerPid = FindPidByLocalPort(callerPort, service->GetPort());
    if (callerPid < 0) {
      WriteServiceLog("%s:not find local request process from [%d]\n", P, static_cast<int>(callerPort));
      SendJsonReply(request, "500.14", "not find request pid");
      return;
    }
    callerSession = GetProcessSession(static_cast<DWORD>(callerPid));
  }

  const AgentdeskView client = service->ReadAgentdesk();
  // True means that no client runs; the session, state and user checks below need a running one
  // and are skipped.
  bool startNow = false;
  if (!client.running) {
    if (kind.start) {
      startNow = true;
    } else if (kind.findsCaller) {
      // With no client there is nothing to log out, so the logout has already succeeded.
      SendJsonReply(request, "200", "ok");
      return;
    } else {
      SendJsonReply(request, "808", "not running");
      return;
    }
  }

  if (!startNow && kind.findsCaller) {
    const long clientSession = GetAgentdeskSession();
    // Only a caller in the client's own session may act on it. The second test matters when both
    // lookups fail: -1 equals -1, but must not pass as a match.
    if (clientSession != callerSession || clientSession < 0) {
      WriteServiceLog("%s:program start in session [%d], request [%d]\n", P, static_cast<int>(clientSession),
                      static_cast<int>(callerSession));
      SendJsonReply(request, "800", "multiple instances reject");
      return;
    }
  }

  if (!startNow && kind.start && client.stateRead && client.stateIsText) {
    const char* message = nullptr;
    const char* code = nullptr;
    // Only these three states stop a start. Any other number, including the 0 that unreadable
    // digits give, goes on to the user check.
    if (client.state == 3) {
      code = "803", message = "process is logout";
    } else if (client.state == 7) {
      code = "804", message = "process is login";
    } else if (client.state == 6) {
      code = "805", message = "process is kickout";
    }
    if (code) {
      if (kind.gate) WriteServiceLog("%s\n", message);
      SendJsonReply(request, code, message);
      return;
    }
  }
  if (!startNow && !kind.start && kind.findsCaller) {  // log out
    if (!client.stateRead) {
      // no readable state: go on
    } else if (!client.stateIsText || client.state == 0 || client.state == 1 || client.state == 3) {
      SendJsonReply(request, "200", "ok");
      return;
    }
    // A mode that could not be read does not stop the logout; one that was read must be exactly
    // "plugin", so an empty one is refused.
    if (client.modeRead && client.mode != "plugin") {
      WriteServiceLog("Logout:not run plug in mode\n");
      SendJsonReply(request, "806", "not plug in mode");
      return;
    }
  }

  if (!startNow) {
    const std::string& login = client.loginName;
    if (!kind.findsCaller) {  // query
      Json::Value state;
      // An empty mode, whether unread or stored so, is reported as "normal".
      state["mode"] = client.mode.empty() ? "normal" : client.mode;
      state["state"] = client.stateText;
      state["username"] = login;
      // The state document is sent as the text of the message field, so the page has to parse JSON
      // a second time to read it.
      SendJsonReply(request, "200", StyledDocument(state));
      return;
    }
    // An empty login name means nobody is known to be logged in, and the request goes on.
    if (!login.empty() && login != username) {
      WriteServiceLog("%s:program login by [%s], request [%s]\n", P, login.c_str(), username.c_str());
      SendJsonReply(request, "801", "login by another user");
      return;
    }
    // The wanted user is already there, so a login needs no launch. A remote start for the same
    // user still goes on to the launcher.
    if (kind.action == std::string("login") && login == username) {
      SendJsonReply(request, "200", "ok");
      return;
    }
  }

  // Only a logout gets here: a query has been answered above, whether the client runs or not.
  if (!kind.start) {  // log out: hand the client to the reaper
    std::string line = QuotedProgram(GetProgramFolder(), "procreaper.exe") + " agentdesk.exe";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
      SendJsonReply(request, "807", "logout Programe fail");
      return;
    }
    // Closing the handles leaves the reaper running; the reply below says that it was started, not
    // that the client has ended.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    SendJsonReply(request, "200", "ok");
    return;
  }

  // Reads the clock afresh because arrival is 0 for a login. The count comes last, so only
  // requests that passed every check use up the session's allowance.
  if (!WithinStartRate(*service, callerSession, service->Environment().tickCount())) {
    WriteServiceLog("%s:too many start requests from session [%d]\n", P, static_cast<int>(callerSession));
    SendJsonReply(request, "809", "Request too frequently, wait 5s");
    return;
  }
  if (!StartLinkopener(static_cast<DWORD>(callerPid), static_cast<DWORD>(callerSession), imparam)) {
    SendJsonReply(request, "802", "Start Programe fail");
    return;
  }
  SendJsonReply(request, "200", "ok");
}

}  // namespace

std::string MakeReplyDocument(const std::string& code, const std::string& message) {
  Json::Value reply;
  reply["errorcode"] = code;
  reply["message"] = message;
  return StyledDocument(reply);
}

std::string MakeReplyBody(const std::string& document, const std::string& callback) {
  if (callback.empty()) return document;
  // Makes a script call: callback "cb" gives cb({...}). The name must have been checked before.
  return callback + "(" + document + ")";
}

void SendJsonReply(evhttp_request* request, const std::string& code, const std::string& message) {
  // Reads the callback from the request again so that handlers need not pass it along. The name is
  // checked here too, because a reply can be sent before AdmitRequest has run; an unsuitable one
  // gives plain JSON.
  const std::string callback = JsonpCallback(request);
  Send(request, code, message, IsSafeCallbackName(callback) ? callback : std::string());
}

void RegisterApiPaths(CHTTPServer& server, CZTLinkserviceService* service) {
  // Paths without an entry below reach HandleUnregisteredPath through the server, which passes
  // this context on.
  server.SetContext(service);
  evhttp* http = server.GetHttp();
  evhttp_set_cb(http, "/apigetsessionkey", &HandleGetSessionKey, service);
  evhttp_set_cb(http, "/apistartclient", &HandleStartClient, service);
  evhttp_set_cb(http, "/apistartremote", &HandleStartRemote, service);
  evhttp_set_cb(http, "/apilogout", &HandleLogout, service);
  evhttp_set_cb(http, "/apiquerystate", &HandleQueryState, service);
}

void HandleGetSessionKey(evhttp_request* request, void* context) {
  auto* service = static_cast<CZTLinkserviceService*>(context);
  if (!service) {
    WriteServiceLog("Get Session Key fail:no param\n");
    SendJsonReply(request, "500", "Invalid parameters!");
    return;
  }
  // AdmitRequest replies itself when it refuses, so the handler only returns.
  if (!AdmitRequest(request, service)) return;
  // The key travels in the message field; callers send it back as authcode.
  SendJsonReply(request, "200", MakeSessionKey(service->Environment().localTime()));
}

void HandleStartClient(evhttp_request* request, void* service) { HandleWithParameters(request, service, kStartClient); }
void HandleStartRemote(evhttp_request* request, void* service) { HandleWithParameters(request, service, kStartRemote); }
void HandleLogout(evhttp_request* request, void* service) { HandleWithParameters(request, service, kLogout); }
void HandleQueryState(evhttp_request* request, void* service) { HandleWithParameters(request, service, kQuery); }

void HandleUnregisteredPath(evhttp_request* request, void* context) {
  auto* service = static_cast<CZTLinkserviceService*>(context);
  // Unknown paths pass the same admission as the real ones, so a refused caller cannot tell them
  // apart by the reply.
  if (service && !AdmitRequest(request, service)) return;
  SendJsonReply(request, "1", "Un-implemented methods!");
}
