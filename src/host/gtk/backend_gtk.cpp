#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

#include "host/backend.hpp"
#include "host/gtk/main_loop.hpp"
#include "host/gtk/main_window.hpp"
#include "host/gtk/scheme_request.hpp"
#include "host/gtk/web_engine.hpp"
#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"
#include "support/startup_mark.hpp"

namespace host {
namespace {

// Downloads are refused wherever the engine starts one: nothing is saved, nothing shown.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// GTK 3 and WebKitGTK 4.1, with a web context of the program's own.
class GtkBackend final : public Backend {
 public:
  ~GtkBackend() override {
    if (network_handler_ != 0) {
      g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    }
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
    support::startup_mark("toolkit-ready");
    return {};
  }

  std::vector<std::string> website_data_folders() const override {
    std::vector<std::string> folders;
    for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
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
    const auto on_signal = +[](gpointer data) -> gboolean {
      guarded([data] {
        auto* self = static_cast<GtkBackend*>(data);
        if (self->quit_) self->quit_();
      });
      return G_SOURCE_CONTINUE;
    };
    const guint signal_sources[] = {
        g_unix_signal_add(SIGTERM, on_signal, this),
        g_unix_signal_add(SIGINT, on_signal, this),
        g_unix_signal_add(SIGHUP, on_signal, this),
    };
    ready_ = std::move(ready);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          guarded([data] { static_cast<GtkBackend*>(data)->ready_(); });
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    for (const guint source : signal_sources) g_source_remove(source);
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

  TaskPoster main_thread_poster() const override { return gtk::post_to_main_thread; }

  void post_to_next_turn(Task task) override { gtk::post_to_next_turn(std::move(task)); }

  void post_after(std::chrono::milliseconds delay, Task task) override {
    gtk::post_after(delay, std::move(task));
  }

  // The desktop's network monitor: a change from unavailable to available is reported.
  void on_network_available(Task available) override {
    network_available_ = std::move(available);
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    network_was_available_ = g_network_monitor_get_network_available(monitor) != FALSE;
    network_handler_ = g_signal_connect(monitor, "network-changed",
                                        G_CALLBACK((guarded_callback<on_network_changed>)), this);
  }

  void release_memory() override { engine_.heaps.release(); }

 private:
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
  bool in_memory_ = false;
  // What the windows share; it outlives the context, whose scheme handlers point into it.
  gtk::WebEngine engine_;
  support::GObjectPtr<WebKitWebContext> context_;
  Task quit_;
  Task ready_;
  Task network_available_;
  bool network_was_available_ = false;
  gulong network_handler_ = 0;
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
