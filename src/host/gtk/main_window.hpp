#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge.hpp"
#include "context.hpp"
#include "host/activation_click.hpp"
#include "host/backend.hpp"
#include "host/drag_tracker.hpp"
#include "host/gtk/desktop_appearance.hpp"
#include "host/menu.hpp"
#include "host/runtime.hpp"
#include "host/window_host.hpp"
#include "settings.hpp"
#include "support/glib_handle.hpp"
#include "support/url.hpp"

namespace host::gtk {

// One top-level window: a menu bar above a web view that fills the rest, with every signal
// turned into a call on the window host.
class MainWindow final : public BackendWindow {
 public:
  // Creates, shows and focuses the window and starts loading `location`; its view is in
  // `web_context`.
  static support::Result<std::unique_ptr<MainWindow>> create(const WindowRequest& request,
                                                             Runtime& runtime,
                                                             WebKitWebContext* web_context);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWidget* web_view() const { return view_.get(); }

 private:
  void request_close() override;
  void destroy() override;
  void minimize() override;
  void toggle_maximized() override;
  void toggle_fullscreen() override;
  void edit(EditCommand command) override;
  void show_about(const menu::AboutData& about) override;

 private:
  MainWindow(const WindowRequest& request, Runtime& runtime);

  support::Result<void> build(const WindowRequest& request, WebKitWebContext* web_context);
  void connect_window_signals();
  void connect_view_signals();
  void place(const settings::WindowConfig& config, int menu_height);

  void report_size();
  void report_position();
  double scale_factor() const;
  std::optional<std::uint32_t> display_time() const;
  void apply_drag_step(const DragTracker::Step& step, GdkDragContext* drag, guint time);

  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_scale_factor(GObject* object, GParamSpec* spec, gpointer self);
  static gboolean on_view_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_view_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void on_view_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                 guint time, gpointer self);
  static void on_drag_leave(GtkWidget* widget, GdkDragContext* drag, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time,
                               gpointer self);
  static void on_drag_data(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                           GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                gpointer self);
  static void on_automation_close(WebKitWebView* view, gpointer self);

  std::string label_;
  support::Url location_;
  Runtime& runtime_;
  DragTracker drag_;
  ActivationClick activation_click_;
  support::GObjectPtr<GtkWidget> window_;
  support::GObjectPtr<WebKitUserContentManager> content_manager_;
  support::GObjectPtr<GtkAccelGroup> accelerators_;
  support::GObjectPtr<GdkPixbuf> icon_;
  support::GObjectPtr<GtkWidget> view_;
  std::unique_ptr<DesktopAppearance> appearance_;
  guint leave_source_ = 0;
  bool controlled_by_automation_ = false;
  bool fullscreen_ = false;
  bool destroyed_ = false;
};

}  // namespace host::gtk
