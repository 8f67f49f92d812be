/* The tunnel library's exported interface: C functions resolved by name after the library
 * "natlink.dll" (natlink.so here) is loaded from the program's folder.
 *
 * The library keeps one tunnel per process. natlink_init opens it towards the tunnel service;
 * natlink_login logs in asynchronously with the 9-character account id, and the outcome and
 * every later change (kicked out by another login of the same id, connection lost, logged in
 * again after a loss) is reported through the event callback. After a loss the library logs in
 * again by itself until natlink_logout, a kick-out or natlink_uninit.
 *
 * Sockets: one of each kind, created after the first successful login, stay usable across a
 * loss and the next login. natlink_send passes one packet to a peer id, and packets from peers
 * arrive whole, with the sender's id, through the receive callback of the socket of their kind.
 *
 * Threads: every callback runs on the library's receive thread, one at a time. Callbacks may
 * call any function here except natlink_uninit. natlink_send may be called from any thread.
 *
 * Settings, read by natlink_init: the service address "IP:port" (an argument, else the
 * environment variable NATLINK_SERVICE, else NATLINK_DEFAULT_SERVICE; numeric addresses only),
 * and the environment variables NATLINK_KEEPALIVE_MS (ping interval, default 1000),
 * NATLINK_OFFLINE_MS (silence after which the tunnel counts as lost, default 5000) and
 * NATLINK_LOGIN_RETRY_MS (interval of repeated login requests, default 500). When packets were
 * arriving densely and stop, the pings run at a short interval for a while (see ProbeRule in
 * NatlinkClient.h), so that a service that restarted is found again soon.
 */
#ifndef NATLINK_API_H
#define NATLINK_API_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define NATLINK_EXPORT __declspec(dllexport)
#else
#define NATLINK_EXPORT __attribute__((visibility("default")))
#endif

#define NATLINK_ID_LENGTH 9
#define NATLINK_MAX_PAYLOAD 8192
#define NATLINK_SERVICE_ENV "NATLINK_SERVICE"
#define NATLINK_DEFAULT_SERVICE "127.0.0.1:7650"

/* natlink_get_status */
#define NATLINK_STATUS_IDLE 0
#define NATLINK_STATUS_LOGGING_IN 1
#define NATLINK_STATUS_LOGGED_IN 2
#define NATLINK_STATUS_OFFLINE 3 /* lost; logging in again */
#define NATLINK_STATUS_KICKED_OUT 6

/* event callback */
#define NATLINK_EVENT_LOGGED_IN 1
#define NATLINK_EVENT_LOGIN_REFUSED 2
#define NATLINK_EVENT_KICKED_OUT 3
#define NATLINK_EVENT_OFFLINE 4

/* socket kinds */
#define NATLINK_SOCKET_TCP 1
#define NATLINK_SOCKET_UDP 2
#define NATLINK_SOCKET_TCP_BY_PROXY 3
#define NATLINK_SOCKET_UDP_BY_PROXY 4

/* results; a function that succeeds returns 0 or more */
#define NATLINK_OK 0
#define NATLINK_E_ARGUMENT (-1)
#define NATLINK_E_NOT_INITIALIZED (-2)
#define NATLINK_E_NOT_LOGGED_IN (-3)
#define NATLINK_E_TOO_LARGE (-4)
#define NATLINK_E_NO_SOCKET (-5)
#define NATLINK_E_SYSTEM (-6)
#define NATLINK_E_STATE (-7)

typedef void (*natlink_event_callback)(void* user, int event);
/* The service refused the route of a stream packet sent through the socket of this kind (a
 * stream kind): the peer is not logged in. proxy is "" for the direct kind. */
typedef void (*natlink_route_callback)(void* user, int kind, const char* peer, const char* proxy);
/* sender and proxy are NUL-terminated ids; proxy is "" for the direct kinds. */
typedef void (*natlink_receive_callback)(void* user, int socket, const char* sender, const char* proxy,
                                         const unsigned char* data, unsigned int length);

/* Opens the tunnel; service may be NULL (see Settings). Fails with NATLINK_E_STATE when open. */
NATLINK_EXPORT int natlink_init(const char* service, natlink_event_callback on_event, void* user);
/* Closes sockets and tunnel; no callback runs once it returns. */
NATLINK_EXPORT void natlink_uninit(void);
/* Starts the login; the result arrives as an event. */
NATLINK_EXPORT int natlink_login(const char* account);
NATLINK_EXPORT int natlink_logout(void);
NATLINK_EXPORT int natlink_get_status(void);
/* Returns a socket handle (> 0). Needs a login since natlink_init; one socket per kind. */
NATLINK_EXPORT int natlink_create_socket(int kind, natlink_receive_callback on_receive, void* user);
NATLINK_EXPORT int natlink_close_socket(int socket);
/* Sets (or with NULL clears) the callback for refused routes; may be called at any time. */
NATLINK_EXPORT int natlink_set_route_callback(natlink_route_callback on_refused, void* user);
/* proxy: NULL or "" for the direct kinds, the proxy's id for the proxy kinds. Returns length. */
NATLINK_EXPORT int natlink_send(int socket, const char* peer, const char* proxy, const void* data,
                                unsigned int length);

/* The same, as the types a caller resolving them by name stores. */
typedef int (*natlink_init_fn)(const char*, natlink_event_callback, void*);
typedef void (*natlink_uninit_fn)(void);
typedef int (*natlink_login_fn)(const char*);
typedef int (*natlink_logout_fn)(void);
typedef int (*natlink_get_status_fn)(void);
typedef int (*natlink_create_socket_fn)(int, natlink_receive_callback, void*);
typedef int (*natlink_close_socket_fn)(int);
typedef int (*natlink_send_fn)(int, const char*, const char*, const void*, unsigned int);
typedef int (*natlink_set_route_callback_fn)(natlink_route_callback, void*);

#ifdef __cplusplus
}
#endif

#endif /* NATLINK_API_H */
