#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

#include "host/backend.hpp"
#include "host/glib/main_loop.hpp"
#include "host/glib/session_bus.hpp"
#include "host/gtk/display_connection.hpp"
#include "host/gtk/main_window.hpp"
#include "host/loop_fault.hpp"
#include "host/webkitgtk/sandbox_trial.hpp"
#include "host/webkitgtk/web_engine.hpp"
#include "support/file_lock.hpp"
#include "support/glib_handle.hpp"
#include "support/startup_mark.hpp"

namespace host {
namespace {

using glib::session_bus_reachable;

// GTK 3 and WebKitGTK 4.1, with a web context of the program's own: the toolkit's side here,
// the engine's in webkitgtk::WebEngine.
class GtkBackend final : public Backend {
 public:
  ~GtkBackend() override {
    if (network_handler_ != 0) {
      g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    }
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
    if (session_bus_) g_signal_handlers_disconnect_by_data(session_bus_.get(), this);
  }

  support::Result<void> start(const ProgramIdentity& identity) override {
    // The window class (X11) and the application id (Wayland) are the program name.
    g_set_prgname(identity.program_name.c_str());
    g_set_application_name(identity.application_name.c_str());
    engine_.name_data_folder(identity.data_folder);
    if (!gtk_init_check(nullptr, nullptr)) {
      return support::fail("failed to initialize GTK: no display could be opened");
    }
    // Initialisation sets the class's second part to the program name capitalised.
    gdk_set_program_class(identity.program_name.c_str());
    gtk::watch_display_connection(gdk_display_get_default());
    support::startup_mark("toolkit-ready");
    return {};
  }

  support::Result<void> try_sandbox() override { return webkitgtk::try_sandbox(); }

  support::Result<void> confine_web_processes(const std::string& cache_subfolder) override {
    return engine_.confine_web_processes(cache_subfolder);
  }

  std::vector<std::string> website_data_folders() const override {
    return engine_.website_data_folders();
  }

  void keep_cookies(const std::string& file) override { engine_.keep_cookies(file); }

  void keep_website_data_in_memory() override { engine_.keep_website_data_in_memory(); }

  void refuse_downloads() override { engine_.refuse_downloads(); }
  void check_spelling(const std::vector<std::string>& dictionaries) override {
    engine_.check_spelling(dictionaries);
  }

  void register_scheme(std::string_view scheme, SchemeHandler handler) override {
    engine_.register_scheme(scheme, handler);
  }

  void allow_automation(const AutomationIdentity& identity) override {
    engine_.allow_automation(identity);
  }

  support::Result<std::unique_ptr<BackendWindow>> create_window(const WindowRequest& request,
                                                                WindowEvents& events) override {
    auto window = gtk::MainWindow::create(request, events, engine_);
    if (!window) return std::unexpected(window.error());
    return std::unique_ptr<BackendWindow>(std::move(*window));
  }

  menu::Menu native_menu(menu::Menu model) const override { return menu::for_linux(model); }

  void on_quit_request(Task quit) override { quit_ = std::move(quit); }

  void run_loop(Task ready) override {
    watch_quit_signals();
    loop_owner_ = this;
    ready_ = std::move(ready);
    ready_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkBackend*>(data);
          self->ready_source_ = 0;
          guarded([self] { self->ready_(); });
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    loop_owner_ = nullptr;
    // A quit signal can end the loop before its first turn.
    if (ready_source_ != 0) {
      g_source_remove(ready_source_);
      ready_source_ = 0;
    }
    engine_.disconnect_signals();
  }

  void quit_loop() override { gtk_main_quit(); }

  TaskPoster main_thread_poster() const override { return glib::post_to_main_thread; }

  void post_to_next_turn(Task task) override { glib::post_to_next_turn(std::move(task)); }

  void post_to_turn_end(Task task) override { glib::post_to_turn_end(std::move(task)); }

  void post_after(std::chrono::milliseconds delay, Task task) override {
    glib::post_after(delay, std::move(task));
  }

  // The desktop's network monitor: a change from unavailable to available is reported.
  void on_network_available(Task available) override {
    network_available_ = std::move(available);
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    network_was_available_ = g_network_monitor_get_network_available(monitor) != FALSE;
    network_handler_ = g_signal_connect(monitor, "network-changed",
                                        G_CALLBACK((guarded_callback<on_network_changed>)), this);
  }

  void on_network_process_ended(Task ended) override {
    engine_.network_process.on_ended(std::move(ended));
  }

  void release_memory() override { engine_.heaps.release(); }

  instance::BusClaim register_instance(const ProgramIdentity& identity) override {
    if (!session_bus_reachable()) return instance::BusClaim::kUnavailable;
    GError* error = nullptr;
    const auto bus = support::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
      g_clear_error(&error);
      return instance::BusClaim::kUnavailable;
    }
    // GDBus would end the process when the bus goes (a session restart, a crashed daemon): it
    // raises SIGTERM on itself. The window stays; the runtime hears of it instead.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    // Not run through g_application_run: the loop stays gtk_main, and GDBus dispatches the
    // hand-over on the default main context it iterates.
    application_ = support::adopt(
        g_application_new(identity.program_name.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    if (!g_application_register(application_.get(), nullptr, &error)) {
      g_clear_error(&error);
      application_.reset();
      return instance::BusClaim::kUnavailable;
    }
    if (g_application_get_is_remote(application_.get())) return instance::BusClaim::kRemote;
    session_bus_ = support::retain(bus.get());
    return instance::BusClaim::kPrimary;
  }

  void activate_remote_instance() override {
    if (!application_) return;
    // Activate is sent without waiting for an answer: flushed here, or the program could end
    // with it still queued.
    g_application_activate(application_.get());
    if (GDBusConnection* bus = g_application_get_dbus_connection(application_.get())) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
  }

  instance::LockClaim lock_instance(const ProgramIdentity& identity) override {
    const std::string name = identity.program_name + ".lock";
    const support::GCharPtr path(g_build_filename(g_get_user_runtime_dir(), name.c_str(), nullptr));
    lock_ = std::make_unique<support::ExclusiveFileLock>(path.get());
    switch (lock_->status()) {
      case support::ExclusiveFileLock::Status::kTaken:
        return instance::LockClaim::kTaken;
      case support::ExclusiveFileLock::Status::kHeld:
        return instance::LockClaim::kHeld;
      case support::ExclusiveFileLock::Status::kFailed:
        break;
    }
    return instance::LockClaim::kUnavailable;
  }

  void on_activate(Task activate) override {
    activate_ = std::move(activate);
    if (application_) {
      g_signal_connect(application_.get(), "activate",
                       G_CALLBACK(guarded_callback<on_application_activate>), this);
    }
  }

  void on_session_bus_closed(Task closed) override {
    bus_closed_ = std::move(closed);
    if (session_bus_) {
      g_signal_connect(session_bus_.get(), "closed",
                       G_CALLBACK(guarded_callback<on_session_bus_closed_signal>), this);
    }
  }

 private:
  static void on_application_activate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    if (self->activate_) self->activate_();
  }

  static void on_session_bus_closed_signal(GDBusConnection*, gboolean, GError*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    if (self->bus_closed_) self->bus_closed_();
  }

  // The loop's own handling of the quit signals. GLib puts a signal back to its default action,
  // which ends the process, when its last source goes: so the sources are added once and never
  // removed. After the loop a signal lands in GLib's handler, which only records it, and the
  // exit steps run on undisturbed.
  static void watch_quit_signals() {
    static const bool watching = [] {
      for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal, on_quit_signal, nullptr);
      }
      return true;
    }();
    static_cast<void>(watching);
  }

  static gboolean on_quit_signal(gpointer) {
    guarded([] {
      if (loop_owner_ != nullptr && loop_owner_->quit_) loop_owner_->quit_();
    });
    return G_SOURCE_CONTINUE;
  }

  // The backend whose loop runs; signals outside a loop only end it through the runtime's check.
  static inline GtkBackend* loop_owner_ = nullptr;

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    const bool was_available = std::exchange(self->network_was_available_, available != FALSE);
    if (available && !was_available && self->network_available_) self->network_available_();
  }

  // What the windows share: the web context and what lives as long as it does.
  webkitgtk::WebEngine engine_;
  Task quit_;
  Task ready_;
  Task network_available_;
  bool network_was_available_ = false;
  gulong network_handler_ = 0;
  guint ready_source_ = 0;
  support::GObjectPtr<GApplication> application_;
  Task activate_;
  // The session bus this program owns the name on; it may close while the program runs.
  support::GObjectPtr<GDBusConnection> session_bus_;
  Task bus_closed_;
  std::unique_ptr<support::ExclusiveFileLock> lock_;
};

}  // namespace

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<GtkBackend>();
}

}  // namespace host
