// What the engine probes share: checks printed one line each, a bounded main-loop spin, script
// evaluation with a JSON result, and private folders for the engine.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

}  // namespace engine_probe
