#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/backend.hpp"
#include "host/glib/guarded_signal.hpp"
#include "host/gtk/desktop_appearance.hpp"
#include "host/gtk/drag_session.hpp"
#include "host/webkitgtk/web_engine.hpp"
#include "host/webkitgtk/web_view.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {

// One top-level window: a menu bar above a web view that fills the rest. It turns the toolkit's
// signals into calls on its WindowEvents and carries out the runtime's requests; the view itself,
// with its policies and the bridge, is the engine's half (webkitgtk::WebView). Its code is split
// by concern: the window and its placement (main_window.cpp) and input (window_input.cpp).
class MainWindow final : public BackendWindow {
 public:
  // Creates, shows and focuses the window and starts loading the request's location; its view
  // lives in `engine`'s web context, which outlives the window.
  static support::Result<std::unique_ptr<MainWindow>> create(const WindowRequest& request,
                                                             WindowEvents& events,
                                                             webkitgtk::WebEngine& engine);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWidget* web_view() const { return GTK_WIDGET(view_->view()); }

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
  MainWindow(WindowEvents& events, webkitgtk::WebEngine& engine);

  // main_window.cpp: the window and its placement.
  support::Result<void> build(const WindowRequest& request);
  void build_window(const WindowRequest& request);
  void place(const WindowPlacement& placement, int menu_height);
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

  // window_input.cpp: keys, the first click, drag and drop.
  void accept_file_drops();
  void connect_input_signals();
  std::optional<std::uint32_t> display_time() const;
  void apply_drag_reply(const DragSession::Reply& reply, GdkDragContext* drag, guint time);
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
  DragSession drag_{events_};
  webkitgtk::WebEngine& engine_;
  support::GObjectPtr<GtkWidget> window_;
  support::GObjectPtr<GtkAccelGroup> accelerators_;
  support::GObjectPtr<GdkPixbuf> icon_;
  std::unique_ptr<webkitgtk::WebView> view_;
  std::unique_ptr<DesktopAppearance> appearance_;
  guint leave_source_ = 0;
  bool fullscreen_ = false;
  bool destroyed_ = false;
};

}  // namespace host::gtk
