#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "bridge/bridge.hpp"
#include "host/app.hpp"
#include "host/event_log.hpp"
#include "host/gtk/asset_scheme.hpp"
#include "host/gtk/main_window.hpp"
#include "host/loop_fault.hpp"
#include "host/main_thread.hpp"
#include "host/menu.hpp"
#include "host/page_location.hpp"
#include "host/platform.hpp"
#include "host/window_host.hpp"
#include "support/glib_handle.hpp"
#include "support/private_files.hpp"

namespace host {
namespace {

constexpr const char* kNotPrivateWarning = "Tessaline: website data is not private: ";

// Downloads are refused wherever the engine starts one: nothing is saved, nothing shown.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// A folder that cannot be made private is said so, and the program still starts: the usual
// causes are a file system without modes, where they would protect nothing, or a folder
// another account made, which the engine cannot write either. Refusing to start would lock
// the user out of the service and keep nobody else out.
void warn_not_private(const support::Error& error) {
  std::fprintf(stderr, "%s%s\n", kNotPrivateWarning, error.message.c_str());
  std::fflush(stderr);
}

// The engine's data and cache folders hold the session cookies, storage and the signed-in
// pages: only the user may open them. Done before the engine creates them with its own modes.
void keep_website_data_private() {
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    const support::GCharPtr folder(g_build_filename(base, g_get_prgname(), nullptr));
    if (auto made = support::make_private_folder(folder.get()); !made) {
      warn_not_private(made.error());
    }
  }
}

// Storage and caches already persist in the default store's folder under the user's data
// folder; cookies are kept there too, so a signed-in page stays signed in across restarts.
// The file exists, private, before the engine opens it.
void keep_cookies(WebKitWebContext* context) {
  const support::GCharPtr file(
      g_build_filename(g_get_user_data_dir(), g_get_prgname(), "cookies.sqlite", nullptr));
  if (auto made = support::make_private_file(file.get()); !made) warn_not_private(made.error());
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

class GtkPlatform final : public Platform {
 public:
  support::Result<int> run(App& app) override;

 private:
  void create_windows();
  void end_loop();
  void quit();

  App* app_ = nullptr;
  WindowHost host_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::optional<menu::Menu> menu_;
  std::optional<gtk::RunServices> services_;
  std::map<std::string, std::unique_ptr<gtk::MainWindow>> windows_;
  std::optional<support::Error> setup_failure_;
  bool loop_running_ = false;
};

support::Result<int> GtkPlatform::run(App& app) {
  app_ = &app;
  const context::Context& context = app.context();
  g_set_prgname(context.package.crate_name.c_str());
  g_set_application_name(context.package.name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return support::fail("failed to initialize GTK: no display could be opened");
  }

  auto bridge = bridge::Bridge::create(context, app.groups(),
                                       base_location(context.settings.build, current_build_kind()));
  if (!bridge) return std::unexpected(bridge.error());
  bridge_ = std::move(*bridge);

  menu_ = menu::for_linux(
      menu::default_menu(context.package, context.settings.bundle, g_get_application_name()));
  services_.emplace(gtk::RunServices{
      .host = host_,
      .bridge = *bridge_,
      .context = context,
      .menu = *menu_,
      .end_loop = [this] { end_loop(); },
      .quit = [this] { quit(); },
  });
  if (auto log = event_log_from_environment()) host_.add_observer(std::move(*log));

  keep_website_data_private();
  WebKitWebContext* web_context = webkit_web_context_get_default();
  keep_cookies(web_context);
  gtk::register_asset_scheme(web_context);
  const gulong download_handler = g_signal_connect(
      web_context, "download-started", G_CALLBACK(guarded_callback<on_download_started>), nullptr);

  // A request from the system to end the program is a quit: from a service manager or kill
  // (SIGTERM), the terminal (SIGINT), or a closed terminal or session (SIGHUP).
  const auto on_signal = +[](gpointer data) -> gboolean {
    guarded([data] { static_cast<GtkPlatform*>(data)->quit(); });
    return G_SOURCE_CONTINUE;
  };
  const guint signal_sources[] = {
      g_unix_signal_add(SIGTERM, on_signal, this),
      g_unix_signal_add(SIGINT, on_signal, this),
      g_unix_signal_add(SIGHUP, on_signal, this),
  };

  // The ready event: the loop is running when the windows are made.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded([data] { static_cast<GtkPlatform*>(data)->create_windows(); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // A fault stops the loop; it may be reported on another thread, the loop ends on this one.
  clear_loop_fault();
  set_loop_fault_handler([this] { post_to_main_thread([this] { end_loop(); }); });
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  set_loop_fault_handler(nullptr);

  for (const guint source : signal_sources) g_source_remove(source);
  g_signal_handler_disconnect(web_context, download_handler);
  // After a fault too: the exit steps run as after any end of the loop.
  const int status = host_.finish(app);
  windows_.clear();
  auto outcome = loop_outcome(status);
  if (outcome && setup_failure_) {
    return std::unexpected(*setup_failure_);
  }
  return outcome;
}

void GtkPlatform::create_windows() {
  const context::Context& context = app_->context();
  for (const settings::WindowConfig& config : context.settings.app.windows) {
    if (!config.create) continue;
    auto location = resolve_page_location(context.settings.build, current_build_kind(), config.url);
    support::Result<std::unique_ptr<gtk::MainWindow>> window =
        location ? gtk::MainWindow::create(config, *location, *services_)
                 : std::unexpected(location.error());
    if (!window) {
      setup_failure_ = setup_failure(window.error());
      quit();
      return;
    }
    windows_.emplace(config.label, std::move(*window));
  }
  host_.ready();
}

void GtkPlatform::end_loop() {
  if (loop_running_) {
    loop_running_ = false;
    gtk_main_quit();
  }
}

void GtkPlatform::quit() {
  host_.quit();
  end_loop();
}

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<GtkPlatform>();
}

}  // namespace host
