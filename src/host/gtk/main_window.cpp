/*
 * Builds a window in two steps and then keeps it in step with the desktop. The constructor only
 * stores references; build() creates the view, starts its load, assembles and places the window,
 * connects the signals and at last shows it, so a view that cannot be made comes back as an error
 * rather than a half-usable window. Requests go straight to GTK, and their outcome returns later
 * through the static handlers, which get the window as their data pointer, update flags such as
 * fullscreen_ and destroyed_, and report to events_. Teardown silences the handlers before it
 * destroys widgets.
 */
#include "host/gtk/main_window.hpp"

#include "host/gtk/menu_bar.hpp"
#include "host/placement.hpp"
#include "support/startup_mark.hpp"

namespace host::gtk {
namespace {

using support::adopt;
using support::retain;

// The monitor the desktop calls primary, or the first when it names none.
GdkMonitor* main_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Still null when the display has no monitor at all, so both callers check the result.
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

// The size is in GTK's logical pixels, which is why callers report the scale factor beside it: 800
// by 600 at factor 2 covers 1600 by 1200 device pixels.
Size allocated_size(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return Size{static_cast<double>(allocation.width), static_cast<double>(allocation.height)};
}

}  // namespace

MainWindow::MainWindow(WindowEvents& events, webkitgtk::WebEngine& engine)
    : events_(events), engine_(engine) {}

support::Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowRequest& request,
                                                                WindowEvents& events,
                                                                webkitgtk::WebEngine& engine) {
  std::unique_ptr<MainWindow> window(new MainWindow(events, engine));
  // On failure the unique_ptr destroys the partly built object; the destructor therefore accepts
  // an empty view_ or window_.
  if (auto built = window->build(request); !built) {
    return std::unexpected(built.error());
  }
  return window;
}

support::Result<void> MainWindow::build(const WindowRequest& request) {
  // The view and its load come first: the engine starts its processes and fetches the page while
  // the toolkit makes the window and its menu bar.
  auto view = webkitgtk::WebView::create(request, events_, engine_);
  if (!view) return std::unexpected(view.error());
  view_ = std::move(*view);
  if (request.config.drag_drop_enabled) accept_file_drops();
  // Asked before the load starts, so the page most likely paints in the desktop's scheme.
  appearance_ = std::make_unique<DesktopAppearance>(
      gtk_settings_get_default(), [this](settings::Theme theme) { events_.theme_observed(theme); });
  view_->load(request.location);
  support::startup_mark("load-requested");

  // This order matters: the signals need window_ to exist, and placement is done before the window
  // is first shown, so it does not appear in one spot and then jump.
  build_window(request);
  connect_window_signals();
  connect_input_signals();
  if (request.config.visible) {
    // A window shown without focus is not presented, which leaves it to the desktop whether it
    // becomes active.
    gtk_widget_show(window_.get());
    if (request.config.focus) gtk_window_present(GTK_WINDOW(window_.get()));
  }
  // Keys should reach the page and not the menu bar. The view must already sit inside the window
  // for this to set the window's focus widget, and it holds for a hidden window too.
  gtk_widget_grab_focus(web_view());
  return {};
}

void MainWindow::build_window(const WindowRequest& request) {
  const settings::WindowConfig& config = request.config;
  // GTK keeps its own reference to a top-level window. This extra one keeps the pointer valid
  // after GTK has destroyed the widget, until the destructor releases it.
  window_ = retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  // GTK 3 keeps one of the two: a themed name or pixels, the last set; pixels show the same on
  // every desktop, so the name is only the fallback.
  if (const auto& icon = request.icon_pixels) {
    // Rows are packed RGBA with no padding, so the stride is four bytes a pixel: 128 for an icon
    // 32 wide. The pixbuf borrows the bytes and has no function to free them, so they must outlive
    // its use.
    icon_ = adopt(gdk_pixbuf_new_from_data(
        icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
    gtk_window_set_icon(window, icon_.get());
  } else if (!request.icon_name.empty()) {
    gtk_window_set_icon_name(window, request.icon_name.c_str());
  }

  accelerators_ = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window, accelerators_.get());
  GtkWidget* menu_bar = build_menu_bar(request.menu, accelerators_.get(),
                                       [this](menu::ItemKind kind) { events_.menu_item(kind); });

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  // Only the view expands: extra height goes to the page while the menu bar keeps its natural
  // height.
  gtk_box_pack_start(GTK_BOX(box), web_view(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Shows the contents but not the window, which stays hidden until build() decides. It also has
  // to precede the measuring below, since hidden menu items take up no height.
  gtk_widget_show_all(box);

  int menu_minimum = 0;
  int menu_height = 0;
  gtk_widget_get_preferred_height(menu_bar, &menu_minimum, &menu_height);
  place(request.placement, menu_height);

#if TESSALINE_BENCH_MARKS
  // The window can be mapped many times, for instance after being minimized; the static flag lets
  // only the first mapping in the process leave a mark.
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     static bool shown = false;
                     if (!shown) support::startup_mark("window-shown");
                     shown = true;
                     return FALSE;
                   }),
                   nullptr);
#endif
}

void MainWindow::place(const WindowPlacement& placement, int menu_height) {
  GtkWindow* window = GTK_WINDOW(window_.get());
  const Size content = placement.content;
  // The menu bar sits above the content, so it adds to the window's height.
  gtk_window_set_default_size(window, static_cast<int>(content.width),
                              static_cast<int>(content.height) + menu_height);
  // The limits bound the whole window, so the menu height is added to both. If one side of a pair
  // is unset it gets a neutral value: a minimum of width 400 alone, with a menu 30 high, gives 400
  // by 30, and a missing maximum becomes G_MAXSHORT.
  GdkGeometry hints{};
  int mask = 0;
  if (placement.minimum.width || placement.minimum.height) {
    hints.min_width = static_cast<int>(placement.minimum.width.value_or(0));
    hints.min_height = static_cast<int>(placement.minimum.height.value_or(0)) + menu_height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (placement.maximum.width || placement.maximum.height) {
    hints.max_width = static_cast<int>(placement.maximum.width.value_or(G_MAXSHORT));
    hints.max_height =
        static_cast<int>(placement.maximum.height.value_or(G_MAXSHORT)) + menu_height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }

  // A Wayland compositor ignores the move: it places the window itself.
  switch (placement.where) {
    case WindowPlacement::Where::kAnywhere:
      return;
    case WindowPlacement::Where::kAt:
      // Without a point the position is left to the desktop.
      if (placement.point) gtk_window_move(window, placement.point->x, placement.point->y);
      return;
    case WindowPlacement::Where::kCentred:
      break;
  }
  GdkDisplay* display = gdk_display_get_default();
  // When centring, a point only selects the monitor, the one containing it or the nearest; it is
  // not the window's corner.
  GdkMonitor* monitor = placement.point ? gdk_display_get_monitor_at_point(
                                              display, placement.point->x, placement.point->y)
                                        : main_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area;
  // The work area leaves out panels and docks, so the window is centred in the space that is
  // really free.
  gdk_monitor_get_workarea(monitor, &area);
  const Position corner = centred_position(
      content, Monitor{LogicalRect{area.x, area.y, area.width, area.height},
                       static_cast<double>(gdk_monitor_get_scale_factor(monitor))});
  gtk_window_move(window, corner.x, corner.y);
}

void MainWindow::connect_window_signals() {
  GtkWidget* window = window_.get();
  // The extra template argument is the answer given if the handler throws: TRUE here keeps the
  // window open, while FALSE below lets GTK carry on with its own handling.
  connect_guarded<on_delete, TRUE>(window, "delete-event", this);
  connect_guarded<on_destroy>(window, "destroy", this);
  connect_guarded<on_configure, FALSE>(window, "configure-event", this);
  connect_guarded<on_window_state, FALSE>(window, "window-state-event", this);
  connect_guarded<on_scale_factor>(window, "notify::scale-factor", this);
  connect_guarded<on_view_allocate>(web_view(), "size-allocate", this);
}

MainWindow::~MainWindow() {
  // The pending idle source would otherwise run with a pointer to a window that is gone.
  if (leave_source_ != 0) g_source_remove(leave_source_);
  appearance_.reset();
  // Once GTK has destroyed the window, only the reference is left to release.
  const bool destroy_window = window_ && !destroyed_;
  if (view_) {
    g_signal_handlers_disconnect_by_data(web_view(), this);
    if (destroy_window) view_->end_stuck_process();
    // The view's own handlers go before the window does, so its end reports nothing.
    view_.reset();
  }
  if (window_) {
    // With on_destroy disconnected, destroying the window here does not call events_.destroyed()
    // from inside the destructor.
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (destroy_window) gtk_widget_destroy(window_.get());
  }
}

// The window goes with the view in it, so a view whose process does not answer has it ended.
void MainWindow::end_stuck_process() {
  if (view_ && view_->end_stuck_process()) {
    g_signal_handlers_disconnect_by_data(web_view(), this);
  }
}

double MainWindow::scale_factor() const {
  return gtk_widget_get_scale_factor(window_.get());
}

void MainWindow::report_size() {
  events_.resized(allocated_size(web_view()), scale_factor());
}

void MainWindow::report_position() {
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  // There is no surface, and so no position, before the window is realized.
  if (surface == nullptr) return;
  GdkRectangle frame;
  gdk_window_get_frame_extents(surface, &frame);
  std::optional<Position> main_corner;
  if (GdkMonitor* monitor = main_monitor(gtk_widget_get_display(window_.get()))) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    main_corner = Position{area.x, area.y};
  }
  // On Wayland GDK knows no frame position and reports the origin.
  events_.moved(Position{frame.x, frame.y}, main_corner, scale_factor());
}

void MainWindow::request_close() {
  // GTK delivers this as a delete-event from a later loop turn, so it takes the same path through
  // on_delete as the title bar's close button.
  gtk_window_close(GTK_WINDOW(window_.get()));
}

void MainWindow::destroy() {
  if (destroyed_) return;
  end_stuck_process();
  // on_destroy runs inside this call, so destroyed_ is set and events_ told before it returns;
  // nothing here touches the object afterwards.
  gtk_widget_destroy(window_.get());
}

void MainWindow::minimize() {
  gtk_window_iconify(GTK_WINDOW(window_.get()));
}

void MainWindow::toggle_maximized() {
  GtkWindow* window = GTK_WINDOW(window_.get());
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void MainWindow::toggle_fullscreen() {
  GtkWindow* window = GTK_WINDOW(window_.get());
  // The flag follows the state the desktop reported last, not the last request. Two toggles before
  // that report arrives therefore ask for the same thing.
  if (fullscreen_) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

void MainWindow::load(const support::Url& location) {
  view_->load(location);
}

void MainWindow::run_script(const std::string& script) {
  // Destroying the window destroys the view inside it, so a late script is dropped.
  if (destroyed_) return;
  view_->run_script(script);
}

void MainWindow::edit(EditCommand command) {
  view_->edit(command);
}

void MainWindow::show_about(const menu::AboutData& about) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about_dialog = GTK_ABOUT_DIALOG(dialog);
  if (about.name) gtk_about_dialog_set_program_name(about_dialog, about.name->c_str());
  if (about.version) gtk_about_dialog_set_version(about_dialog, about.version->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(about_dialog, about.copyright->c_str());
  // Only the About data: no logo (the toolkit would put a missing-image glyph in its place),
  // and not modal, so the page and the menu's shortcuts keep working while it is open.
  gtk_about_dialog_set_logo_icon_name(about_dialog, nullptr);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window_.get()));
  // Every response, closing included, destroys the dialog. No pointer to it is kept, so each call
  // opens a new one.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<MainWindow*>(data)->events_.close_requested();
  // TRUE stops GTK from destroying the window by default; it goes only when destroy() or the
  // destructor says so.
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Set before the report, so calls made from within destroyed() already see the window as gone.
  self->destroyed_ = true;
  self->events_.destroyed();
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<MainWindow*>(data)->report_position();
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<MainWindow*>(data)->fullscreen_ =
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void MainWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // The view's logical size may stay the same when the scale changes, so size-allocate alone could
  // not be relied on to report it.
  self->events_.scale_changed(allocated_size(self->web_view()), self->scale_factor());
}

void MainWindow::on_view_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  static_cast<MainWindow*>(data)->report_size();
}

}  // namespace host::gtk
