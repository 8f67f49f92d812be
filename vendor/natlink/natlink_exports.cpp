// The exported functions: one tunnel per process, held by the library.
#include "vendor/natlink/NatlinkClient.h"
#include "vendor/natlink/natlink_api.h"

namespace {
// Every export forwards to this one client, so they all share its login state and sockets. It is
// built on the first call, and C++ lets only one thread construct it when several arrive together.
natlink::NatlinkClient& Tunnel() {
  static natlink::NatlinkClient tunnel;
  return tunnel;
}
}  // namespace

extern "C" {

NATLINK_EXPORT int natlink_init(const char* service, natlink_event_callback on_event, void* user) {
  return Tunnel().Init(service, on_event, user);
}

// The client object itself outlives this call, so a later export still reaches a constructed
// object.
NATLINK_EXPORT void natlink_uninit(void) { Tunnel().Uninit(); }

NATLINK_EXPORT int natlink_login(const char* account) { return Tunnel().Login(account); }

NATLINK_EXPORT int natlink_logout(void) { return Tunnel().Logout(); }

NATLINK_EXPORT int natlink_get_status(void) { return Tunnel().Status(); }

NATLINK_EXPORT int natlink_create_socket(int kind, natlink_receive_callback on_receive, void* user) {
  return Tunnel().CreateSocket(kind, on_receive, user);
}

NATLINK_EXPORT int natlink_close_socket(int socket) { return Tunnel().CloseSocket(socket); }

NATLINK_EXPORT int natlink_set_route_callback(natlink_route_callback on_refused, void* user) {
  return Tunnel().SetRouteCallback(on_refused, user);
}

// The int result can carry the unsigned length because payloads stop at 8192 bytes: "again"
// returns 5, while 8193 bytes return NATLINK_E_TOO_LARGE (-4).
NATLINK_EXPORT int natlink_send(int socket, const char* peer, const char* proxy, const void* data,
                                unsigned int length) {
  return Tunnel().Send(socket, peer, proxy, data, length);
}

}  // extern "C"
