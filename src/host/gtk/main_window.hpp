#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/backend.hpp"
#include "host/gtk/desktop_appearance.hpp"
#include "host/gtk/web_engine.hpp"
#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {

// One top-level window: a menu bar above a web view that fills the rest. It turns the toolkit's
// and the engine's signals into calls on its WindowEvents and carries out the runtime's
// requests. Its code is split by concern: the window and its placement (main_window.cpp), the
// view's policies and bridge (view_policies.cpp), and input (window_input.cpp).
class MainWindow final : public BackendWindow {
 public:
  // Creates, shows and focuses the window and starts loading the request's location; its view
  // lives in `engine`'s web context, which outlives the window.
  static support::Result<std::unique_ptr<MainWindow>> create(const WindowRequest& request,
                                                             WindowEvents& events,
                                                             WebEngine& engine);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWidget* web_view() const { return view_.get(); }

  void request_close() override;
  void destroy() override;
  void minimize() override;
  void toggle_maximized() override;
  void toggle_fullscreen() override;
  void edit(EditCommand command) override;
  void show_about(const menu::AboutData& about) override;
  void load(const support::Url& location) override;
  void run_script(const std::string& script) override;
  void present() override;

 private:
  MainWindow(const WindowRequest& request, WindowEvents& events, WebEngine& engine);

  // main_window.cpp: the window and its placement.
  support::Result<void> build(const WindowRequest& request);
  void build_window(const WindowRequest& request);
  void place(const settings::WindowConfig& config, int menu_height);
  void connect_window_signals();
  void report_size();
  void report_position();
  double scale_factor() const;
  void end_stuck_process();
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_scale_factor(GObject* object, GParamSpec* spec, gpointer self);
  static void on_view_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);

  // view_policies.cpp: the view, what the engine may do in it, and the bridge's primitives.
  support::Result<void> build_view(const WindowRequest& request);
  void connect_view_signals();
  support::Result<void> attach_bridge(const WindowRequest& request);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
  static void on_responsiveness(GObject* view, GParamSpec* spec, gpointer self);
  static void on_port_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                gpointer self);
  static void on_automation_close(WebKitWebView* view, gpointer self);
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  // window_input.cpp: keys, the first click, drag and drop.
  void connect_input_signals();
  std::optional<std::uint32_t> display_time() const;
  void apply_drag_reply(const DragReply& reply, GdkDragContext* drag, guint time);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_focus_in(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static gboolean on_view_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_view_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                 guint time, gpointer self);
  static void on_drag_leave(GtkWidget* widget, GdkDragContext* drag, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time,
                               gpointer self);
  static void on_drag_data(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                           GtkSelectionData* data, guint info, guint time, gpointer self);

  WindowEvents& events_;
  WebEngine& engine_;
  std::string label_;
  std::string port_name_;
  bool controlled_by_automation_ = false;
  support::GObjectPtr<GtkWidget> window_;
  support::GObjectPtr<WebKitUserContentManager> content_manager_;
  support::GObjectPtr<GtkAccelGroup> accelerators_;
  support::GObjectPtr<GdkPixbuf> icon_;
  support::GObjectPtr<GtkWidget> view_;
  std::unique_ptr<DesktopAppearance> appearance_;
  guint leave_source_ = 0;
  bool fullscreen_ = false;
  bool destroyed_ = false;
  bool committed_once_ = false;
  // The load that failed last was refused for its certificate.
  bool certificate_failed_ = false;
  // The engine is about to show its error page; its commit is not the page's.
  bool error_page_next_ = false;
  // The navigation the engine asked about last. It asks for subframes too, so a failed main-frame
  // load takes its method only when the addresses agree.
  struct Navigation {
    std::string address;
    std::string method;
  };
  Navigation navigation_;
  // How the main document being loaded was answered, until it commits.
  DocumentResponse main_response_;
};

// Every handler runs guarded: an exception must not cross back into the toolkit or the
// engine. `OnFault` is what a handler that answers a value answers when it faults.
template <auto Handler, auto... OnFault>
void connect_guarded(gpointer instance, const char* signal, gpointer self) {
  g_signal_connect(instance, signal, G_CALLBACK((guarded_callback<Handler, OnFault...>)), self);
}

}  // namespace host::gtk
