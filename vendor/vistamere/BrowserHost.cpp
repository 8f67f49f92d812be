#include "BrowserHost.h"

#include <algorithm>

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "HostProtocol.h"
#include "platform/base/utf.h"

namespace vistamere {

const wchar_t* const kBrowserWindowClassName = kBrowserWindowClass;

// A page that calls its host in a loop must not starve the other pages or flood agentdesk:
// calls beyond this many a second are dropped and counted.
constexpr int kMaxPageCallsPerSecond = 200;
// A page call longer than this is not a call of the vendor's pages.
constexpr size_t kMaxPageCallChars = 64 * 1024;
// How long agentdesk may take for one report before it counts as hung.
constexpr UINT kReportTimeoutMs = 3500;
// The size a page is laid out at before the wrapper has placed its window.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// What the pages see of their host: window.vistamere.call(name, arguments...), which reaches
// agentdesk as "name;argument;argument...". A ";" inside a piece goes as "\;", and a "\" as "\\"
// where it stands before a ";", a "\" or the piece's end, so that a piece arrives whole; any
// other "\" (the escapes of a JSON text) goes as it is.
constexpr const char* kCallObjectScript = R"(
(function () {
  if (window.vistamere) return;
  var post = function (text) { window.webkit.messageHandlers.vistamere.postMessage(text); };
  var piece = function (value) { return String(value).replace(/\\(?=[\\;]|$)/g, '\\\\').replace(/;/g, '\\;'); };
  window.vistamere = Object.freeze({
    call: function (name) {
      var parts = [piece(name)];
      for (var i = 1; i < arguments.length; ++i) parts.push(piece(arguments[i]));
      post(parts.join(';'));
    }
  });
  // window.external.<name>(...) reaches agentdesk as the page call "external;name;...".
  try {
    var call = window.vistamere.call;
    var external = new Proxy({}, {
      get: function (target, name) {
        if (typeof name !== 'string' || name === 'then') return undefined;
        return function () {
          var parts = ['external', name];
          for (var i = 0; i < arguments.length; ++i) parts.push(arguments[i]);
          call.apply(null, parts);
        };
      }
    });
    Object.defineProperty(window, 'external', { value: external, configurable: true });
  } catch (e) {}
})();
)";

struct BrowserHost::View {
  BrowserHost* host = nullptr;
  HWND id = nullptr;
  HWND window = nullptr;  // the browser window, a child of id
  uint64_t generation = 0;
  GtkWidget* offscreen = nullptr;
  WebKitWebView* web = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool pictureUnderWay = false;
  int width = kDefaultWidth, height = kDefaultHeight;
  int64_t callWindowStartUs = 0;
  int callsInWindow = 0;
  int droppedCalls = 0;
};

namespace {

BrowserHost::Views* g_views = nullptr;  // the one host's views, for the callbacks that outlive a view

std::string IdText(HWND id) {
  char text[32];
  std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(id)));
  return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsWebAddress(const std::string& url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

// The page token travels in the query of the vendor's pages; it never reaches a log.
std::string Scrubbed(std::string url) {
  for (const char* key : {"PassPhrase=", "AuthCode="}) {
    for (size_t at = url.find(key); at != std::string::npos; at = url.find(key, at)) {
      at += std::strlen(key);
      size_t end = url.find('&', at);
      if (end == std::string::npos) end = url.size();
      url.replace(at, end - at, "***");
    }
  }
  return url;
}

// Looks the view up again by id and generation: a callback may come after the view was closed,
// or after another view took its id.
BrowserHost::View* Alive(HWND id, uint64_t generation) {
  if (!g_views) return nullptr;
  auto it = g_views->find(id);
  return it != g_views->end() && it->second->generation == generation ? it->second.get() : nullptr;
}

BrowserHost::View* ViewOfWeb(WebKitWebView* web) {
  if (!g_views) return nullptr;
  for (auto& entry : *g_views) {
    if (entry.second->web == web) return entry.second.get();
  }
  return nullptr;
}

struct Ticket {
  HWND id;
  uint64_t generation;
};

// Puts the picture into the browser window's pixels, where agentdesk's picture of its window
// finds it.
void DrawIntoWindow(HWND window, cairo_surface_t* surface) {
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (width <= 0 || height <= 0 || !data) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC windowDc = GetDC(window);
  if (!windowDc) return;
  HDC memory = CreateCompatibleDC(windowDc);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    for (int row = 0; row < height; ++row) {
      std::memcpy(static_cast<unsigned char*>(bits) + static_cast<size_t>(row) * static_cast<size_t>(width) * 4,
                  data + static_cast<size_t>(row) * static_cast<size_t>(stride), static_cast<size_t>(width) * 4);
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT rect{0, 0, 0, 0};
    GetWindowRect(window, &rect);
    StretchBlt(windowDc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, width, height, SRCCOPY);
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
}

void OnSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  BrowserHost::View* view = Alive(ticket->id, ticket->generation);
  if (view) view->pictureUnderWay = false;
  if (error) g_error_free(error);
  if (!surface) return;
  if (view && IsWindow(view->window)) DrawIntoWindow(view->window, surface);
  cairo_surface_destroy(surface);
}

void TakePicture(BrowserHost::View* view) {
  if (view->pictureUnderWay || !IsWindowVisible(view->window)) return;
  view->pictureUnderWay = true;
  webkit_web_view_get_snapshot(view->web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               OnSnapshot, new Ticket{view->id, view->generation});
}

BrowserHost::View* ViewOf(gpointer data) { return static_cast<BrowserHost::View*>(data); }

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  BrowserHost::View* view = ViewOf(data);
  if (event == WEBKIT_LOAD_STARTED) Report(kLoadState, view->id, 1);
  if (event == WEBKIT_LOAD_FINISHED) {
    Report(kLoadState, view->id, 0);
    TakePicture(view);
    Log("browser " + IdText(view->id) + ": page loaded");
  }
}

// The process that ran the page is gone (it crashed, or was ended for its memory): the page is
// lost, and the wrapper is told as of a failed load; the next load starts a new process.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  BrowserHost::View* view = ViewOf(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                  ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used more memory than allowed"
                                                                          : "it was ended";
  Log("browser " + IdText(view->id) + ": the page's web process ended (" + why + ")");
  Report(kLoadError, view->id, 0);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  BrowserHost::View* view = ViewOf(data);
  // A load that a newer one replaced, or a response turned into a download, is no failure of the page.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  Log("browser " + IdText(view->id) + ": " + Scrubbed(uri ? uri : "") + " failed to load: " +
      (error ? error->message : "?"));
  Report(kLoadError, view->id, 0);
  return FALSE;
}

bool SendCopy(HWND id, ULONG_PTR kind, const std::string& bytes, const char* what) {
  HWND wrapper = WrapperWindow();
  if (!wrapper) {
    Log(std::string("no wrapper window for a ") + what);
    return false;
  }
  COPYDATASTRUCT copy{kind, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(wrapper, WM_COPYDATA, reinterpret_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&copy),
                           SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, kReportTimeoutMs, &result)) {
    Log(std::string("a ") + what + " did not reach agentdesk (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  return true;
}

// The last part of a path the server or page suggested, cut to what the record holds without
// splitting a character.
std::string SafeFileName(const char* suggested) {
  std::string name = suggested ? suggested : "";
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") name = "download";
  size_t limit = kRecordNameBytes - 1;
  if (name.size() > limit) {
    while (limit > 0 && (static_cast<unsigned char>(name[limit]) & 0xC0) == 0x80) --limit;
    name.resize(limit);
  }
  return name;
}

// The host saves nothing itself: agentdesk asks the agent where, and fetches the file.
void SendDownload(BrowserHost::View* view, const std::string& url, const char* suggested) {
  if (!IsWebAddress(url)) {
    Log("browser " + IdText(view->id) + ": a download that is not from a web address was dropped");
    return;
  }
  if (url.size() >= kRecordUrlBytes) {
    Log("browser " + IdText(view->id) + ": a download address of " + std::to_string(url.size()) +
        " bytes does not fit the record and was dropped");
    return;
  }
  std::string record(kRecordBytes, '\0');
  const uint32_t pid = GetCurrentProcessId();
  for (int i = 0; i < 4; ++i) record[static_cast<size_t>(i)] = static_cast<char>((pid >> (8 * i)) & 0xFF);
  const std::string name = SafeFileName(suggested);
  std::memcpy(&record[kRecordNameOffset], name.data(), name.size());
  std::memcpy(&record[kRecordUrlOffset], url.data(), url.size());
  Log("browser " + IdText(view->id) + ": download of " + name + " handed to agentdesk");
  SendCopy(view->id, kCopyDownload, record, "download");
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  BrowserHost::View* view = ViewOf(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    const char* suggested = webkit_uri_response_get_suggested_filename(answer);
    if (suggested || !webkit_response_policy_decision_is_mime_type_supported(response)) {
      SendDownload(view, webkit_uri_response_get_uri(answer), suggested);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    Log("browser " + IdText(view->id) + ": a new window was not opened");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!IsWebAddress(uri) && uri != "about:blank") {
    Log("browser " + IdText(view->id) + ": a page that is not a web address was not opened");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  WebKitWebView* web = webkit_download_get_web_view(download);
  BrowserHost::View* view = web ? ViewOfWeb(web) : nullptr;
  if (view) SendDownload(view, webkit_uri_request_get_uri(webkit_download_get_request(download)), suggested);
  webkit_download_cancel(download);
  return TRUE;
}

// Downloads that start without a response to decide on (a link with the download attribute).
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
}

void OnPageCall(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  BrowserHost::View* view = ViewOf(data);
  const int64_t now = g_get_monotonic_time();
  if (now - view->callWindowStartUs >= G_USEC_PER_SEC) {
    if (view->droppedCalls > 0) {
      Log("browser " + IdText(view->id) + ": dropped " + std::to_string(view->droppedCalls) +
          " page calls over the limit of " + std::to_string(kMaxPageCallsPerSecond) + " a second");
    }
    view->callWindowStartUs = now;
    view->callsInWindow = 0;
    view->droppedCalls = 0;
  }
  if (++view->callsInWindow > kMaxPageCallsPerSecond) {
    // Said at the first one, as a page that stops calling would otherwise never hear of it; the
    // count follows with the next call after the second.
    if (view->droppedCalls++ == 0) {
      Log("browser " + IdText(view->id) + ": page calls over the limit of " + std::to_string(kMaxPageCallsPerSecond) +
          " a second are dropped");
    }
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    Log("browser " + IdText(view->id) + ": a page call that is not a text was dropped");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::wstring call = utf::WideFromUtf8(text ? text : "");
  g_free(text);
  if (call.size() > kMaxPageCallChars) {
    Log("browser " + IdText(view->id) + ": a page call of " + std::to_string(call.size()) + " characters was dropped");
    return;
  }
  std::string bytes = utf::Utf16LeFromWide(call);
  bytes.append(2, '\0');
  const HWND id = view->id;
  const uint64_t generation = view->generation;
  SendCopy(id, kCopyPageCall, bytes, "page call");
  // agentdesk may have closed this browser while it handled the call.
  if (BrowserHost::View* still = Alive(id, generation)) TakePicture(still);
}

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    Log("browser " + IdText(ticket->id) + ": a script failed: " + error->message);
    g_error_free(error);
  }
  if (value) g_object_unref(value);
  if (BrowserHost::View* view = Alive(ticket->id, ticket->generation)) TakePicture(view);
}

}  // namespace

BrowserHost::BrowserHost() {
  g_views = &m_views;
  g_signal_connect(webkit_web_context_get_default(), "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

BrowserHost::~BrowserHost() {
  CloseAll();
  g_signal_handlers_disconnect_by_func(webkit_web_context_get_default(), reinterpret_cast<gpointer>(OnDownloadStarted),
                                       nullptr);
  g_views = nullptr;
}

BrowserHost::View* BrowserHost::Find(HWND id) {
  auto it = m_views.find(id);
  return it == m_views.end() ? nullptr : it->second.get();
}

BrowserHost::View* BrowserHost::Create(HWND id) {
  if (!id || !IsWindow(id)) {
    Log("browser " + IdText(id) + ": no such window to show a page in");
    return nullptr;
  }
  // Shown at once: the wrapper places it over its control and hides it while the control is hidden.
  HWND window =
      CreateWindowExW(0, kBrowserWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, id, nullptr, nullptr, nullptr);
  if (!window) {
    Log("browser " + IdText(id) + ": the browser window cannot be made (error " + std::to_string(GetLastError()) + ")");
    return nullptr;
  }
  auto view = std::make_unique<View>();
  view->host = this;
  view->id = id;
  view->window = window;
  view->generation = m_nextGeneration++;
  view->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(view->content, "vistamere");
  WebKitUserScript* script =
      webkit_user_script_new(kCallObjectScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(view->content, script);
  webkit_user_script_unref(script);
  view->web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(view->content));
  g_object_unref(view->content);  // the view holds it
  view->offscreen = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(view->offscreen), view->width, view->height);
  gtk_container_add(GTK_CONTAINER(view->offscreen), GTK_WIDGET(view->web));
  gtk_widget_show_all(view->offscreen);
  View* raw = view.get();
  g_signal_connect(view->web, "load-changed", G_CALLBACK(OnLoadChanged), raw);
  g_signal_connect(view->web, "load-failed", G_CALLBACK(OnLoadFailed), raw);
  g_signal_connect(view->web, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), raw);
  g_signal_connect(view->web, "decide-policy", G_CALLBACK(OnDecidePolicy), raw);
  g_signal_connect(view->content, "script-message-received::vistamere", G_CALLBACK(OnPageCall), raw);
  m_views[id] = std::move(view);
  // The handle, for whoever clicks into the page as its user (the demo does).
  Log("browser " + IdText(id) + ": shown in window " + std::to_string(reinterpret_cast<uintptr_t>(window)));
  Report(kBrowserCreated, id, reinterpret_cast<LPARAM>(window));
  return raw;
}

void BrowserHost::LoadUrl(HWND id, const std::wstring& url) {
  const std::string address = utf::Utf8FromWide(url);
  // The empty page is loaded too: a page window writes its HTML text into it.
  if (!IsWebAddress(address) && address != "about:blank") {
    Log("browser " + IdText(id) + ": only http and https addresses are loaded");
    Report(kLoadError, id, 0);
    return;
  }
  View* view = Find(id);
  if (!view) view = Create(id);
  if (!view) return;
  webkit_web_view_load_uri(view->web, address.c_str());
}

void BrowserHost::RunScript(HWND id, const std::wstring& script) {
  View* view = Find(id);
  if (!view) {
    Log("browser " + IdText(id) + ": a script for a browser that has no page was dropped");
    return;
  }
  const std::string text = utf::Utf8FromWide(script);
  webkit_web_view_evaluate_javascript(view->web, text.data(), static_cast<gssize>(text.size()), nullptr, nullptr,
                                      nullptr, OnScriptDone, new Ticket{id, view->generation});
}

void BrowserHost::Reload(HWND id) {
  if (View* view = Find(id)) webkit_web_view_reload(view->web);
}

void BrowserHost::Close(HWND id) {
  auto it = m_views.find(id);
  if (it == m_views.end()) return;
  std::unique_ptr<View> view = std::move(it->second);
  m_views.erase(it);
  g_signal_handlers_disconnect_by_data(view->web, view.get());
  g_signal_handlers_disconnect_by_data(view->content, view.get());
  gtk_widget_destroy(view->offscreen);
  if (IsWindow(view->window)) DestroyWindow(view->window);
}

void BrowserHost::CloseAll() {
  while (!m_views.empty()) Close(m_views.begin()->first);
}

void BrowserHost::OnBrowserWindowChanged(HWND browserWindow) {
  for (auto& entry : m_views) {
    View* view = entry.second.get();
    if (view->window != browserWindow) continue;
    RECT rect{0, 0, 0, 0};
    GetWindowRect(browserWindow, &rect);
    const int width = static_cast<int>(rect.right - rect.left), height = static_cast<int>(rect.bottom - rect.top);
    if (width > 0 && height > 0 && (width != view->width || height != view->height)) {
      view->width = width;
      view->height = height;
      gtk_window_resize(GTK_WINDOW(view->offscreen), width, height);
    }
    TakePicture(view);
    return;
  }
}

void BrowserHost::OnBrowserClick(HWND browserWindow, int x, int y) {
  for (auto& entry : m_views) {
    View* view = entry.second.get();
    if (view->window != browserWindow) continue;
    // The offscreen view takes no pointer of its own: the page's element at the point is
    // clicked. The point is the window's; the page's viewport may not have followed the
    // window's size yet, and its picture is then scaled to the window, so the point is too.
    const std::string script = "(function () { var e = document.elementFromPoint(" + std::to_string(x) +
                               " * innerWidth / " + std::to_string(std::max(view->width, 1)) + ", " +
                               std::to_string(y) + " * innerHeight / " + std::to_string(std::max(view->height, 1)) +
                               "); if (e && e.click) e.click(); })()";
    webkit_web_view_evaluate_javascript(view->web, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, OnScriptDone, new Ticket{view->id, view->generation});
    Log("browser " + IdText(view->id) + ": clicked at " + std::to_string(x) + "," + std::to_string(y));
    return;
  }
}

void BrowserHost::RefreshPictures() {
  for (auto& entry : m_views) TakePicture(entry.second.get());
}

}  // namespace vistamere
