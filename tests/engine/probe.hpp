// What the engine probes share: checks printed one line each, a bounded main-loop spin, script
// evaluation with a JSON result, private folders for the engine, and a window made through the
// platform seam as the program makes its windows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bridge/bridge.hpp"
#include "host/app.hpp"
#include "host/backend.hpp"
#include "host/inbox.hpp"
#include "host/page_location.hpp"
#include "protocol/names.hpp"
#include "records/context.hpp"

namespace engine_probe {

using nlohmann::json;

struct Probe {
  WebKitWebView* view = nullptr;
  int passed = 0;
  int failed = 0;

  void check(bool condition, const std::string& what, const std::string& detail = {}) {
    (condition ? passed : failed) += 1;
    std::printf("%s - %s%s\n", condition ? "ok" : "FAIL", what.c_str(),
                condition || detail.empty() ? "" : (" (" + detail + ")").c_str());
    std::fflush(stdout);
  }
};

// Runs the main loop until `done` holds or the time is up.
template <class Done>
bool spin_until(Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Evaluates `script` in the page and gives its value as JSON text.
inline std::optional<json> evaluate(WebKitWebView* view, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::optional<json> value;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, ("JSON.stringify(" + script + ")").c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->done = true;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          out->value = json::parse(text, nullptr, false);
          g_free(text);
        }
        if (value) g_object_unref(value);
      },
      &outcome);
  spin_until([&] { return outcome.done; }, std::chrono::seconds(20));
  return outcome.value;
}

inline void use_private_folders() {
  char folder_template[] = "/tmp/tessaline-engine-XXXXXX";
  const char* folder = mkdtemp(folder_template);
  if (folder == nullptr) return;
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    g_setenv(name, folder, TRUE);
  }
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("LIBGL_ALWAYS_SOFTWARE", "1", FALSE);
}

// The page's `expression` once it is a non-empty array, or what it was when the time ran out.
inline std::optional<json> wait_for_entries(WebKitWebView* view, const std::string& expression) {
  std::optional<json> value;
  spin_until(
      [&] {
        value = evaluate(view, expression);
        return value && !value->empty();
      },
      std::chrono::seconds(20));
  return value;
}

// The web view somewhere under `widget`. The seam gives the program no way to read the page,
// so the probes find the backend's view in the window it made and read the page through it.
inline WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = find_web_view(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

// The web view of the one window the backend shows.
inline WebKitWebView* shown_web_view() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* window = windows; window != nullptr && found == nullptr; window = window->next) {
    found = find_web_view(GTK_WIDGET(window->data));
  }
  g_list_free(windows);
  return found;
}

// What the runtime does for a window, wired by hand: the committed document is remembered, port
// messages go into the inbox as that document's, and permissions are decided on it.
class ProbeWindow final : public host::WindowEvents {
 public:
  ProbeWindow(host::Inbox& inbox, protocol::WebviewLabels labels, support::Url location)
      : labels(std::move(labels)), location(std::move(location)), inbox_(inbox) {}

  void document_committed(std::string address, host::DocumentResponse) override {
    document = std::make_shared<const bridge::CommittedDocument>(std::move(address));
  }
  host::web_policy::PermissionDecision permission_requested(
      host::web_policy::Permission kind) override {
    return host::web_policy::decide_permission(kind, location, document ? document->address : "");
  }
  void port_message(std::unique_ptr<host::PortMessage> message) override {
    if (!document) return;
    inbox_.on_port_message(std::move(message), document, labels,
                           [this](std::string script) { native->run_script(script); });
  }

  void load_failed(host::FailedLoad) override {}
  void web_process_ended(host::ProcessEnd) override {}
  void menu_item(host::menu::ItemKind) override {}
  void close_requested() override {}
  void destroyed() override {}
  void resized(host::Size, double) override {}
  void moved(host::Position, std::optional<host::Position>, double) override {}
  void scale_changed(host::Size, double) override {}
  void focus_changed(bool, std::optional<std::uint32_t>) override {}
  void theme_observed(settings::Theme) override {}
  bool button_pressed(bool, unsigned, std::uint32_t) override { return false; }
  bool button_released(unsigned) override { return false; }
  host::KeyRoute key_pressed(const host::KeyStroke&) override { return host::KeyRoute::kPageFirst; }
  void key_taken_by_page(const host::KeyStroke&) override {}
  void responsiveness_changed(bool) override {}
  void drag_entered(host::events::DragPosition, std::vector<std::string>) override {}
  void drag_moved(host::events::DragPosition) override {}
  void drag_dropped(host::events::DragPosition, std::vector<std::string>) override {}
  void drag_left() override {}

  protocol::WebviewLabels labels;
  support::Url location;
  std::shared_ptr<const bridge::CommittedDocument> document;
  std::unique_ptr<host::BackendWindow> native;

 private:
  host::Inbox& inbox_;
};

// An application, the bridge of its run, and the GTK backend with the runtime's command path
// wired by hand. The bridge refers to the application, which stays where it is made.
struct Engine {
  std::optional<host::App> app;
  std::unique_ptr<bridge::Bridge> bridge;
  std::unique_ptr<host::Backend> backend;
  std::shared_ptr<host::Inbox> inbox;
  std::unique_ptr<ProbeWindow> window;

  bool start(host::Builder builder, context::Context context) {
    auto made = host::App::create(std::move(builder), std::move(context));
    if (made) {
      app.emplace(std::move(*made));
    }
    auto created = app ? bridge::Bridge::create(app->context(), app->groups(), page_location())
                       : std::unexpected(made.error());
    if (!created) {
      std::printf("FAIL - the bridge could be made (%s)\n", created.error().message.c_str());
      return false;
    }
    bridge = std::move(*created);
    backend = host::make_backend();
    if (auto started = backend->start({.program_name = "tessaline-probe",
                                       .application_name = "Tessaline probe",
                                       .data_folder = "tessaline-probe"});
        !started) {
      std::printf("FAIL - a display to run the engine on (%s)\n", started.error().message.c_str());
      return false;
    }
    inbox = host::Inbox::create(*bridge, host::main_loop_scheduler(*backend));
    backend->register_scheme(
        protocol::kIpcScheme, [this](std::unique_ptr<host::SchemeRequest> request) {
          const bool known = window && request->head.window == window->labels.window;
          inbox->on_ipc_request(std::move(request), known ? &window->labels : nullptr);
        });
    return true;
  }

  support::Url page_location() const {
    return host::base_location(app->context().settings.build, host::current_build_kind());
  }
};

// Shows a window whose web view has the bridge attached and has loaded `html` as the document
// at `address`. False, with the failure printed, when a step fails.
inline bool open_page(Probe& probe, Engine& engine, const protocol::WebviewLabels& labels,
                      const char* html, const char* address) {
  engine.window = std::make_unique<ProbeWindow>(*engine.inbox, labels, engine.page_location());
  settings::WindowConfig config = engine.app->context().settings.app.windows.front();
  config.label = labels.window;
  const host::menu::Menu menu;
  auto native = engine.backend->create_window(
      host::WindowRequest{
          .config = config,
          .location = *support::Url::parse("about:blank"),
          .menu = menu,
          .document_start_scripts = engine.bridge->page_scripts(labels),
          .port_name = std::string(protocol::kMessageHandler),
          .placement = host::window_placement(config),
      },
      *engine.window);
  if (!native) {
    std::printf("FAIL - the window is made (%s)\n", native.error().message.c_str());
    return false;
  }
  engine.window->native = std::move(*native);
  probe.view = shown_web_view();
  if (probe.view == nullptr) {
    std::puts("FAIL - the window shows a web view");
    return false;
  }
  // The window's own first load ends before the page's starts.
  if (!spin_until([&] { return !webkit_web_view_is_loading(probe.view); },
                  std::chrono::seconds(30))) {
    std::puts("FAIL - the window's first load ends");
    return false;
  }
  // Finished loading the page itself, not the window's first load.
  struct Loading {
    std::string address;
    bool loaded = false;
  } loading{address};
  const gulong handler =
      g_signal_connect(probe.view, "load-changed",
                       G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                         auto* loading = static_cast<Loading*>(data);
                         const char* shown = webkit_web_view_get_uri(view);
                         if (event == WEBKIT_LOAD_FINISHED && shown && loading->address == shown) {
                           loading->loaded = true;
                         }
                       }),
                       &loading);
  webkit_web_view_load_html(probe.view, html, address);
  const bool in_time = spin_until([&] { return loading.loaded; }, std::chrono::seconds(30));
  g_signal_handler_disconnect(probe.view, handler);
  if (!in_time) {
    std::puts("FAIL - the page loads");
    return false;
  }
  return true;
}

}  // namespace engine_probe
