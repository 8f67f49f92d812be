/*
 * Starts and ends Winsock for the whole process, with one mutex guarding the flag that records its
 * state. Calls must alternate: a second startup, or a cleanup without a startup, throws.
 */
#include "viewer/core/WindowsSocket.h"

#include <mutex>

#include "viewer/core/Exception.h"
#include "winsock2.h"

namespace {

std::mutex g_lock;
bool g_initialized = false;

}  // namespace

void WindowsSocket::startup() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_initialized) throw Exception(L"WindowsSocket already initialized.");
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw Exception(L"Failed to initialize WindowsSocket.");
  // Set only after success, so a failed startup can be tried again.
  g_initialized = true;
}

void WindowsSocket::cleanup() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_initialized) throw Exception(L"WindowsSocket don't initialized.");
  if (WSACleanup() != 0) throw Exception(L"Failed to deinitialize WindowsSocket.");
  g_initialized = false;
}

bool WindowsSocket::isInitialized() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_initialized;
}
