// What the engine probes share: checks printed one line each, a bounded main-loop spin, script
// evaluation with a JSON result, and private folders for the engine.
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
#include "context.hpp"
#include "host/app.hpp"
#include "host/gtk/bridge_gtk.hpp"
#include "host/page_location.hpp"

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

// Private folders and a display for the engine; false, with the failure printed, when no
// display can be opened.
inline bool open_display() {
  use_private_folders();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::puts("FAIL - a display to run the engine on");
    return false;
  }
  return true;
}

// An application and the bridge of its run. The bridge refers to the application, which stays
// where it is made.
struct Engine {
  std::optional<host::App> app;
  std::unique_ptr<bridge::Bridge> bridge;

  bool start(host::Builder builder, context::Context context) {
    auto made = host::App::create(std::move(builder), std::move(context));
    if (made) {
      app.emplace(std::move(*made));
    }
    auto created = app ? bridge::Bridge::create(app->context(), app->groups(),
                                                host::base_location(app->context().settings.build,
                                                                    host::current_build_kind()))
                       : std::unexpected(made.error());
    if (!created) {
      std::printf("FAIL - the bridge could be made (%s)\n", created.error().message.c_str());
      return false;
    }
    bridge = std::move(*created);
    return true;
  }
};

// Shows a window whose web view has the bridge attached and has loaded `html` as the document
// at `address`. Null, with the failure printed, when a step fails.
inline GtkWidget* open_page(Probe& probe, bridge::Bridge& bridge,
                            const protocol::WebviewLabels& labels, const char* html,
                            const char* address) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  probe.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(probe.view));
  gtk_widget_show_all(window);
  if (auto attached = host::gtk::attach_bridge(probe.view, bridge, labels); !attached) {
    std::printf("FAIL - the bridge attaches (%s)\n", attached.error().message.c_str());
    return nullptr;
  }
  bool loaded = false;
  const gulong handler =
      g_signal_connect(probe.view, "load-changed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                       }),
                       &loaded);
  webkit_web_view_load_html(probe.view, html, address);
  const bool in_time = spin_until([&] { return loaded; }, std::chrono::seconds(30));
  g_signal_handler_disconnect(probe.view, handler);
  if (!in_time) {
    std::puts("FAIL - the page loads");
    return nullptr;
  }
  return window;
}

}  // namespace engine_probe
