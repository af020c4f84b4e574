// Bare WebKitGTK program doing the same command transport as the product, with
// none of its structure: the figure the bridge is held against.
//
//   bench_baseline [LEVER...] URL
//
// One 1200x800 window with a web view loading URL; the `ipc` scheme answers
// every POST with the refusal an empty grant set gives, and the message
// handler "ipc" answers by evaluating `window.__baselineCallback(id, data)`.
// Start-up marks go to standard error as "bench-mark NAME SECONDS" (wall
// clock). The optional levers change one engine setting each, so the runner
// can weigh them on the bare engine alone:
//   --cache-model=viewer|document|browser   the web context's cache model
//   --no-page-cache                         no back/forward page cache
//   --web-memory-limit=MiB                  memory-pressure limit, web processes (1 s poll)
//   --network-memory-limit=MiB              memory-pressure limit, network process (1 s poll)
//   --no-hardware-acceleration              the view composites on the CPU
//   --prefetch-dns                          resolve the page's host before the view exists
//   --user-scripts=DIR                      inject DIR's *.js files, in name order, at document
//                                           start in the top frame (the product's scripts, say)
// The floor: the least the `ipc` protocol allows, so the carrier is held against the engine itself.
//   --floor                                 the scheme handler reads the body in one synchronous
//                                           loop and finishes with a fixed refusal as
//                                           application/json (no header read, no parse); the page
//                                           (told by `?floor=...` on the URL) sends a plain fetch
//                                           POST with the product's four headers and reads the
//                                           body as JSON, with no callback table
// and the floor's variants, one difference each (all imply --floor):
//   --floor-no-headers                      the page sends the POST with no header of its own
//   --floor-response-headers                the answer carries the present baseline's headers
//                                           (a SoupMessageHeaders with the CORS and Host-Response
//                                           lines), as the product's answer does
//   --floor-spin=N                          the handler spins N turns of a loop first (a few
//                                           instructions each): a slower handler, nothing else
//   --floor-read-headers                    the handler asks for the request's headers (and reads
//                                           the four the protocol needs), as the product must
//   --floor-full-page                       the page's invoke is the present baseline's (callback
//                                           table, random ids, Headers object, reply header read)
//   --floor-protocol                        the protocol-complete floor: --floor-read-headers and
//                                           --floor-response-headers together, nothing else
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers page commands with a refusal over two carriers and stamps start-up moments for timing.
// main parses the levers into Levers, then applies them in the order the engine needs: memory
// limits before or while the context is made, the cache model on the context, scripts on the
// content manager, the rest on the view's settings. After that GTK's main loop drives everything
// through callbacks. A scheme request goes from on_ipc_request through read_body and callback_id
// to finish, while a script message goes through on_script_message and is answered by a script run
// in the view. Both carriers build their answer with refusal_for.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one reference. unique_ptr skips its deleter on null, so g_object_unref is not called with
// a null pointer.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Bytes asked for per read: a body of 40,000 bytes needs at least three reads, and one more that
// reports the end.
constexpr gsize k_chunk_size = 16 * 1024;

// Dumping a JSON string adds the quotes and escapes, so the result serves both as a JSON body and
// as a literal inside a script. A quote in the command name comes out as \" and does not end the
// literal.
std::string refusal_for(const std::string& command) {
  return nlohmann::json("Command " + command + " not allowed by ACL").dump();
}

// A null text is an absent header and gives no id, like an empty one.
std::optional<std::uint32_t> callback_id(const char* text) {
  if (text == nullptr || *text == '\0') {
    return std::nullopt;
  }
  gchar* end = nullptr;
  const guint64 value = g_ascii_strtoull(text, &end, 10);
  // The number must reach the end of the text and fit 32 bits: "12" gives 12, "12x" stops at the
  // x, and 4294967296 is one too large. A value past 64 bits comes back as the 64-bit maximum and
  // fails the same test.
  if (*end != '\0' || value > 0xFFFFFFFFull) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Reads synchronously on the main loop until the stream ends. A request without a body gives an
// empty string.
std::string read_body(GInputStream* stream) {
  std::string body;
  if (stream == nullptr) {
    return body;
  }
  // The request's body getter hands its reference to the caller, so it is released here on return.
  GObjectPtr<GInputStream> owned(stream);
  std::array<char, k_chunk_size> chunk{};
  for (;;) {
    const gssize got = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, nullptr);
    // Zero is the end of the stream and -1 an error; both stop the loop and keep what was read
    // before.
    if (got <= 0) {
      break;
    }
    body.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return body;
}

// The floor's handler and what its levers change.
struct Floor {
  bool enabled = false;
  bool page_headers = true;
  bool response_headers = false;
  bool full_page = false;
  bool read_headers = false;
  long spin = 0;
  bool options_seen = false;
  bool missing_header = false;  // read so the look-ups are not optimised away
};

const char k_floor_refusal[] = "\"Command plugin:app|name not allowed by ACL\"";

void on_floor_request(WebKitURISchemeRequest* request, gpointer user_data) {
  auto& floor = *static_cast<Floor*>(user_data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && g_str_equal(method, "OPTIONS") && !floor.options_seen) {
    floor.options_seen = true;
    std::fprintf(stderr, "bench-note floor: the engine sent a preflight (OPTIONS)\n");
  }
  for (long turn = 0; turn < floor.spin; ++turn) {
    asm volatile("" : : "r"(turn));  // kept: the loop is the work
  }
  if (floor.read_headers) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    for (const char* name : {"Host-Callback", "Host-Error", "Host-Invoke-Key", "Origin"}) {
      if (soup_message_headers_get_one(headers, name) == nullptr) floor.missing_header = true;
    }
  }
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    // One piece for every request, never cleared: the body is only read, not used.
    static std::vector<char> piece;
    piece.resize(64 * 1024);
    std::string body;
    gssize got = 0;
    while ((got = g_input_stream_read(stream, piece.data(), piece.size(), nullptr, nullptr)) > 0) {
      body.append(piece.data(), static_cast<std::size_t>(got));
    }
    g_object_unref(stream);
  }
  GBytes* bytes = g_bytes_new_static(k_floor_refusal, sizeof k_floor_refusal - 1);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), sizeof k_floor_refusal - 1));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (floor.response_headers) {
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Host-Response");
    soup_message_headers_append(headers, "Content-Type", "application/json");
    soup_message_headers_append(headers, "Host-Response", "error");
  }
  if (method != nullptr && g_str_equal(method, "OPTIONS")) {
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct Header {
  const char* name;
  const char* value;
};

// Copies the body, so callers may pass temporaries. Each answer carries exactly one extra header,
// and a null content_type leaves the type out, as the OPTIONS answer does.
void finish(WebKitURISchemeRequest* request, guint status, const char* content_type,
            const std::string& body, Header extra) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The memory stream holds its own reference to the bytes.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  if (content_type != nullptr) {
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page's origin differs from the scheme's, so without the first header its fetch could not
  // read the answer, and without the second its script could not see Host-Response.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Host-Response");
  if (content_type != nullptr) {
    soup_message_headers_append(headers, "Content-Type", content_type);
  }
  soup_message_headers_append(headers, extra.name, extra.value);
  // The response takes ownership of the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every path must call finish once before returning, or the page's fetch would stay pending.
void on_ipc_request(WebKitURISchemeRequest* request, gpointer /*user_data*/) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string body = read_body(webkit_uri_scheme_request_get_http_body(request));
  // The custom request headers make the engine send an OPTIONS preflight first; the star in the
  // answer lets the POST follow.
  if (method != nullptr && g_str_equal(method, "OPTIONS")) {
    finish(request, 200, nullptr, {}, {"Access-Control-Allow-Headers", "*"});
    return;
  }
  if (method == nullptr || !g_str_equal(method, "POST")) {
    finish(request, 405, "text/plain", "only POST and OPTIONS are allowed",
           {"Host-Response", "error"});
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = soup_message_headers_get_one(headers, "Host-Invoke-Key");
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  const auto success = callback_id(soup_message_headers_get_one(headers, "Host-Callback"));
  const auto error = callback_id(soup_message_headers_get_one(headers, "Host-Error"));
  // All four headers must be there and both ids must parse, though neither id appears in the
  // answer.
  if (key == nullptr || origin == nullptr || !success || !error) {
    finish(request, 500, "text/plain", "missing header", {"Host-Response", "error"});
    return;
  }
  // Same work as a real command: decode the name and parse the JSON body.
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Drops the leading slash, then decodes: "/plugin%3Aapp%7Cname" becomes "plugin:app|name". A
  // malformed escape gives null, which is tested below together with the payload.
  GCharPtr command(
      g_uri_unescape_string(path != nullptr && *path == '/' ? path + 1 : path, nullptr));
  // An empty body counts as an empty object. The final false turns parse exceptions off, since
  // none may unwind through the engine's C callback; bad JSON shows up as a discarded value
  // instead.
  const auto payload = nlohmann::json::parse(body.empty() ? "{}" : body, nullptr, false);
  if (payload.is_discarded() || command == nullptr) {
    finish(request, 500, "text/plain", "bad request", {"Host-Response", "error"});
    return;
  }
  // Status 200 says the transport worked; the Host-Response header says the command itself failed.
  finish(request, 200, "application/json", refusal_for(command.get()), {"Host-Response", "error"});
}

// The signal comes from the content manager, so the view to answer in arrives as user_data.
// Messages of the wrong shape are dropped without an answer.
void on_script_message(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result,
                       gpointer user_data) {
  auto* view = static_cast<WebKitWebView*>(user_data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  const auto message = nlohmann::json::parse(text.get(), nullptr, false);
  // The order matters: indexing a const JSON object needs the key to exist, so contains comes
  // before the type tests. An error id of -1 or 2.5 is not an unsigned number and is dropped.
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message.contains("error") || !message["cmd"].is_string() ||
      !message["error"].is_number_unsigned()) {
    return;
  }
  // With cmd "a" and error 2 this gives window.__baselineCallback(2, "Command a not allowed by
  // ACL").
  const std::string script = "window.__baselineCallback(" +
                             std::to_string(message["error"].get<std::uint32_t>()) + ", " +
                             refusal_for(message["cmd"].get<std::string>()) + ")";
  // Answers are not awaited.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The clock counts microseconds, so six decimals keep its full resolution.
void mark(const char* name) {
  std::fprintf(stderr, "bench-mark %s %.6f\n", name, static_cast<double>(g_get_real_time()) / 1e6);
}

// A window can be mapped again, for example after being hidden, so the static flag keeps only the
// first time.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  static bool marked = false;
  if (!marked) mark("window-shown");
  marked = true;
  return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  std::fprintf(stderr, "load failed: %s: %s\n", uri, error->message);
  return FALSE;
}

// Returning FALSE accepts no exception for the certificate: the load fails and load-failed is
// emitted too, so both messages are printed.
gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                       gpointer) {
  std::fprintf(stderr, "TLS errors 0x%x: %s\n", static_cast<unsigned>(errors), uri);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) mark("load-committed");
}

struct Levers {
  std::optional<WebKitCacheModel> cache_model;
  bool page_cache = true;
  guint web_memory_limit = 0;
  guint network_memory_limit = 0;
  bool hardware_acceleration = true;
  bool prefetch_dns = false;
  std::optional<std::string> user_scripts;
  Floor floor;
};

// Returns the text after "NAME=", or null when the argument is something else.
// "--cache-model=viewer" matches 13 characters, finds '=' at index 13 and returns "viewer". The
// index is read only after the prefix matched, so it reaches the terminator at the furthest.
const char* value_of(const char* argument, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(argument, name, length) == 0 && argument[length] == '='
             ? argument + length + 1
             : nullptr;
}

bool parse_lever(const char* argument, Levers& levers) {
  if (const char* model = value_of(argument, "--cache-model")) {
    if (g_str_equal(model, "viewer")) levers.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
    if (g_str_equal(model, "document")) levers.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    if (g_str_equal(model, "browser")) levers.cache_model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
    return levers.cache_model.has_value();
  }
  if (const char* mib = value_of(argument, "--web-memory-limit")) {
    levers.web_memory_limit = static_cast<guint>(std::atoi(mib));
    return levers.web_memory_limit > 0;
  }
  if (const char* mib = value_of(argument, "--network-memory-limit")) {
    levers.network_memory_limit = static_cast<guint>(std::atoi(mib));
    return levers.network_memory_limit > 0;
  }
  if (const char* folder = value_of(argument, "--user-scripts")) {
    levers.user_scripts = folder;
    return true;
  }
  if (const char* turns = value_of(argument, "--floor-spin")) {
    levers.floor.enabled = true;
    levers.floor.spin = std::atol(turns);
    return levers.floor.spin > 0;
  }
  if (g_str_has_prefix(argument, "--floor")) {
    levers.floor.enabled = true;
    if (g_str_equal(argument, "--floor-no-headers"))
      levers.floor.page_headers = false;
    else if (g_str_equal(argument, "--floor-response-headers"))
      levers.floor.response_headers = true;
    else if (g_str_equal(argument, "--floor-full-page"))
      levers.floor.full_page = true;
    else if (g_str_equal(argument, "--floor-read-headers"))
      levers.floor.read_headers = true;
    else if (g_str_equal(argument, "--floor-protocol"))
      levers.floor.read_headers = levers.floor.response_headers = true;
    else if (!g_str_equal(argument, "--floor"))
      return false;
    return true;
  }
  if (g_str_equal(argument, "--no-page-cache"))
    levers.page_cache = false;
  else if (g_str_equal(argument, "--no-hardware-acceleration"))
    levers.hardware_acceleration = false;
  else if (g_str_equal(argument, "--prefetch-dns"))
    levers.prefetch_dns = true;
  else
    return false;
  return true;
}

// The caller owns the result and frees it once it is handed over, as both users in main do.
WebKitMemoryPressureSettings* pressure_settings(guint limit_mib) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
  // Checked every second, so the runner's sample 2 s after load sees what it does.
  webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
  return settings;
}

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer /*user_data*/) {
  // Testing the bit alone lets other modifiers and locks be active; Shift or Caps Lock turns the
  // key into W, hence both values. Closing destroys the window, which ends the main loop.
  if ((event->state & GDK_CONTROL_MASK) != 0 &&
      (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W)) {
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
  }
  return FALSE;
}

// The folder's *.js files in name order, or nothing when it cannot be read.
std::vector<std::string> read_user_scripts(const std::string& folder) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) {
      if (g_str_has_suffix(name, ".js")) names.emplace_back(name);
    }
    g_dir_close(dir);
  }
  // The directory is read in no fixed order. The sort is by bytes, so "10.js" comes before "2.js".
  std::sort(names.begin(), names.end());
  std::vector<std::string> scripts;
  for (const std::string& name : names) {
    gchar* text = nullptr;
    const GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    // A file that cannot be read is left out and the others are still returned.
    if (g_file_get_contents(path.get(), &text, nullptr, nullptr)) {
      scripts.emplace_back(text);
      g_free(text);
    }
  }
  return scripts;
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  Levers levers;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!parse_lever(argv[i], levers)) {
      std::fprintf(stderr, "unknown lever: %s\n", argv[i]);
      return 2;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [LEVER...] URL\n", argv[0]);
    return 2;
  }
  std::string url = argv[argc - 1];
  if (levers.floor.enabled) {
    // The page takes the floor's own invoke from the query.
    url += levers.floor.full_page      ? "?floor=full"
           : levers.floor.page_headers ? "?floor=headers"
                                       : "?floor=bare";
  }
  gtk_init(nullptr, nullptr);
  mark("toolkit-ready");

  if (levers.network_memory_limit > 0) {
    WebKitMemoryPressureSettings* settings = pressure_settings(levers.network_memory_limit);
    webkit_website_data_manager_set_memory_pressure_settings(settings);
    webkit_memory_pressure_settings_free(settings);
  }
  // The web processes' limit can only be given to a context as it is made.
  WebKitWebContext* context = webkit_web_context_get_default();
  if (levers.web_memory_limit > 0) {
    WebKitMemoryPressureSettings* settings = pressure_settings(levers.web_memory_limit);
    context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
  }
  if (levers.cache_model) webkit_web_context_set_cache_model(context, *levers.cache_model);
  if (levers.prefetch_dns) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri != nullptr && g_uri_get_host(uri) != nullptr) {
      webkit_web_context_prefetch_dns(context, g_uri_get_host(uri));
    }
    if (uri != nullptr) g_uri_unref(uri);
  }
  if (levers.floor.enabled) {
    webkit_web_context_register_uri_scheme(context, "ipc", on_floor_request, &levers.floor,
                                           nullptr);
  } else {
    webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, nullptr, nullptr);
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  // As the product does: an HTTPS page may then fetch the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "ipc");
  if (levers.user_scripts) {
    const std::vector<std::string> scripts = read_user_scripts(*levers.user_scripts);
    if (scripts.empty()) {
      std::fprintf(stderr, "no scripts in %s\n", levers.user_scripts->c_str());
      return 2;
    }
    for (const std::string& text : scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    }
  }
  // The view takes the floating reference; the manager is ours.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (!levers.page_cache) webkit_settings_set_enable_page_cache(settings, FALSE);
  if (!levers.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_script_message), view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  gtk_widget_show_all(window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  mark("load-requested");
  gtk_main();
  g_object_unref(manager);
  return 0;
}
