#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

#include "host/backend.hpp"
#include "host/glib/main_loop.hpp"
#include "host/gtk/display_connection.hpp"
#include "host/gtk/main_window.hpp"
#include "host/gtk/sandbox_trial.hpp"
#include "host/gtk/scheme_request.hpp"
#include "host/gtk/web_engine.hpp"
#include "host/loop_fault.hpp"
#include "support/file_lock.hpp"
#include "support/glib_handle.hpp"
#include "support/private_files.hpp"
#include "support/startup_mark.hpp"

namespace host {
namespace {

// Downloads are refused wherever the engine starts one: nothing is saved, nothing shown.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// Whether the desktop has a session bus to ask. Without an address GLib would start a bus daemon
// of its own for the X display (autolaunch): a process that outlives the program, started only to
// ask whether another start runs, which the lock answers without it. So only an address, or the
// user bus at its standard place in the runtime folder, counts.
bool session_bus_reachable() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const support::GCharPtr user_bus(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  struct stat info {};
  return ::stat(user_bus.get(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// GTK 3 and WebKitGTK 4.1, with a web context of the program's own.
class GtkBackend final : public Backend {
 public:
  ~GtkBackend() override {
    if (network_handler_ != 0) {
      g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    }
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
    if (session_bus_) g_signal_handlers_disconnect_by_data(session_bus_.get(), this);
    if (automation_view_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(automation_view_),
                                   reinterpret_cast<gpointer*>(&automation_view_));
    }
  }

  support::Result<void> start(const ProgramIdentity& identity) override {
    // The window class (X11) and the application id (Wayland) are the program name.
    g_set_prgname(identity.program_name.c_str());
    g_set_application_name(identity.application_name.c_str());
    data_folder_ = identity.data_folder;
    if (!gtk_init_check(nullptr, nullptr)) {
      return support::fail("failed to initialize GTK: no display could be opened");
    }
    // Initialisation sets the class's second part to the program name capitalised.
    gdk_set_program_class(identity.program_name.c_str());
    gtk::watch_display_connection(gdk_display_get_default());
    support::startup_mark("toolkit-ready");
    return {};
  }

  support::Result<void> try_sandbox() override { return gtk::try_sandbox(); }

  // The engine hands every web process the user's whole cache folder, read-write, as GLib names
  // it (for the libraries' caches: fonts, shaders, media plugins). GLib is pointed at a folder of
  // the program's own before anything asks it, so that folder is all the sandbox sees of it;
  // the website data folders stay where they were.
  support::Result<void> confine_web_processes(const std::string& cache_subfolder) override {
    user_cache_folder_ = gtk::user_cache_folder_from_environment();
    const support::GCharPtr own(
        g_build_filename(user_cache_folder_.c_str(), cache_subfolder.c_str(), nullptr));
    std::string folder = own.get();
    // The engine binds it only when it exists; one under a cache folder that is not the user's
    // own and private (a file, a link) is left alone, as the website data is, and a folder of
    // this run's own stands in.
    if (!support::make_private_folder(folder)) {
      GError* error = nullptr;
      const support::GCharPtr fresh(g_dir_make_tmp("tessaline-libraries-XXXXXX", &error));
      if (!fresh) {
        const support::GErrorPtr owned(error);
        return support::fail(std::string("no folder for the libraries' caches: ") + owned->message);
      }
      folder = fresh.get();
    }
    g_setenv("XDG_CACHE_HOME", folder.c_str(), TRUE);
    if (g_strcmp0(g_get_user_cache_dir(), folder.c_str()) != 0) {
      return support::fail("the user's cache folder was read before it could be narrowed");
    }
    // Confined, a web process is handed the address of the engine's proxy of the accessibility
    // bus whether or not there is a bus to proxy; with no session bus it would warn on every
    // start. Unconfined it is then handed none, so here too.
    if (!session_bus_reachable()) g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
    confined_ = true;
    return {};
  }

  std::vector<std::string> website_data_folders() const override {
    std::vector<std::string> folders;
    const char* cache =
        user_cache_folder_.empty() ? g_get_user_cache_dir() : user_cache_folder_.c_str();
    for (const char* base : {g_get_user_data_dir(), cache}) {
      const support::GCharPtr folder(g_build_filename(base, data_folder_.c_str(), nullptr));
      folders.emplace_back(folder.get());
    }
    return folders;
  }

  void keep_cookies(const std::string& file) override {
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context()),
                                                 file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  void keep_website_data_in_memory() override { in_memory_ = true; }

  void check_spelling(const std::vector<std::string>& dictionaries) override {
    // No language of the desktop's to check in: the engine would pick one itself.
    if (dictionaries.empty()) return;
    support::startup_mark("spelling-asked");
    std::vector<const gchar*> names;
    for (const std::string& name : dictionaries) names.push_back(name.c_str());
    names.push_back(nullptr);
    // The engine loads each dictionary that is installed, through enchant, and skips the rest
    // without a word.
    webkit_web_context_set_spell_checking_languages(context(), names.data());
    webkit_web_context_set_spell_checking_enabled(context(), TRUE);
    support::startup_mark("spelling-set");
  }

  void refuse_downloads() override {
    download_handler_ = g_signal_connect(
        context(), "download-started", G_CALLBACK(guarded_callback<on_download_started>), nullptr);
  }

  void register_scheme(std::string_view scheme, SchemeHandler handler) override {
    context();
    gtk::register_scheme(engine_, scheme, handler);
  }

  void allow_automation(const AutomationIdentity& identity) override {
    automation_identity_ = identity;
    webkit_web_context_set_automation_allowed(context(), TRUE);
    automation_handler_ = g_signal_connect(
        context(), "automation-started", G_CALLBACK(guarded_callback<on_automation_started>), this);
  }

  support::Result<std::unique_ptr<BackendWindow>> create_window(const WindowRequest& request,
                                                                WindowEvents& events) override {
    context();
    auto window = gtk::MainWindow::create(request, events, engine_);
    if (!window) return std::unexpected(window.error());
    if (request.controlled_by_automation && automation_view_ == nullptr) {
      automation_view_ = (*window)->web_view();
      g_object_add_weak_pointer(G_OBJECT(automation_view_),
                                reinterpret_cast<gpointer*>(&automation_view_));
    }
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
    if (download_handler_ != 0) {
      g_signal_handler_disconnect(context(), download_handler_);
      download_handler_ = 0;
    }
    if (automation_handler_ != 0) {
      g_signal_handler_disconnect(context(), automation_handler_);
      automation_handler_ = 0;
    }
    if (automation_session_) {
      g_signal_handlers_disconnect_by_data(automation_session_.get(), this);
      automation_session_.reset();
    }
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

  // The engine would name its folders after the program name, which is the desktop identity;
  // the data stays where the package name puts it. Made at first use, once the runtime has
  // made those folders private.
  WebKitWebContext* context() {
    if (!context_) {
      const std::vector<std::string> folders = website_data_folders();
      const auto data =
          support::adopt(in_memory_ ? webkit_website_data_manager_new_ephemeral()
                                    : webkit_website_data_manager_new(
                                          "base-data-directory", folders[0].c_str(),
                                          "base-cache-directory", folders[1].c_str(), nullptr));
      context_ = support::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
      // Before the first web process: the engine reads it when it starts one.
      if (confined_) webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
      engine_.context = context_.get();
    }
    return context_.get();
  }

  // A client asked for a session: it is told the program's name and version, and every browsing
  // context it asks for is the automated window's view.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    const AutomationIdentity& identity = self->automation_identity_;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, identity.application_name.c_str());
    webkit_application_info_set_version(info, identity.major, identity.minor, identity.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    if (self->automation_session_) {
      g_signal_handlers_disconnect_by_data(self->automation_session_.get(), self);
    }
    self->automation_session_ = support::retain(session);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK((guarded_callback<on_create_web_view, nullptr>)), self);
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    const bool was_available = std::exchange(self->network_was_available_, available != FALSE);
    if (available && !was_available && self->network_available_) self->network_available_();
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    GtkWidget* view = static_cast<GtkBackend*>(data)->automation_view_;
    return view != nullptr ? WEBKIT_WEB_VIEW(view) : nullptr;
  }

  std::string data_folder_;
  // The user's cache folder as it was before the web processes were confined; empty until then.
  std::string user_cache_folder_;
  bool confined_ = false;
  bool in_memory_ = false;
  // What the windows share; it outlives the context, whose scheme handlers point into it.
  gtk::WebEngine engine_;
  support::GObjectPtr<WebKitWebContext> context_;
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
  gulong download_handler_ = 0;
  AutomationIdentity automation_identity_;
  gulong automation_handler_ = 0;
  support::GObjectPtr<WebKitAutomationSession> automation_session_;
  // The view an automation session drives; cleared when the view goes.
  GtkWidget* automation_view_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<GtkBackend>();
}

}  // namespace host
