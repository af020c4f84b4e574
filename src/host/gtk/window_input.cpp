// The window's input: keys reach the page before the menu (the menu first while the page does
// not answer), a press that only activates the window is kept from the page, and file drags
// become the host's drag events.
#include "host/gtk/main_window.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace host::gtk {
namespace {

constexpr const char* kUriListTarget = "text/uri-list";

// The press in the menu model's terms, as its shortcuts are written for the toolkit.
KeyStroke key_stroke_of(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const gchar* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  return KeyStroke{.keys = menu::Shortcut{.key = name != nullptr ? name : "",
                                          .command = (modifiers & GDK_SUPER_MASK) != 0,
                                          .shift = (modifiers & GDK_SHIFT_MASK) != 0,
                                          .option = (modifiers & GDK_MOD1_MASK) != 0,
                                          .control = (modifiers & GDK_CONTROL_MASK) != 0},
                   .time = event->time};
}

}  // namespace

void MainWindow::accept_file_drops() {
  // The view would otherwise take file drops itself and navigate to them.
  GtkWidget* view = web_view();
  gtk_drag_dest_unset(view);
  GtkTargetEntry target{const_cast<gchar*>(kUriListTarget), 0, 0};
  gtk_drag_dest_set(view, GtkDestDefaults{}, &target, 1, GDK_ACTION_COPY);
}

void MainWindow::connect_input_signals() {
  GtkWidget* window = window_.get();
  connect_guarded<on_key_press, TRUE>(window, "key-press-event", this);
  connect_guarded<on_focus_in, FALSE>(window, "focus-in-event", this);
  connect_guarded<on_focus_out, FALSE>(window, "focus-out-event", this);
  GtkWidget* view = web_view();
  // Run before the engine's own handlers, so a press kept back never reaches the page.
  connect_guarded<on_view_press, FALSE>(view, "button-press-event", this);
  connect_guarded<on_view_release, FALSE>(view, "button-release-event", this);
  // A drag whose handler faulted is refused.
  connect_guarded<on_drag_motion, FALSE>(view, "drag-motion", this);
  connect_guarded<on_drag_leave>(view, "drag-leave", this);
  connect_guarded<on_drag_drop, FALSE>(view, "drag-drop", this);
  connect_guarded<on_drag_data>(view, "drag-data-received", this);
}

std::optional<std::uint32_t> MainWindow::display_time() const {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
#endif
  return std::nullopt;
}

// As a launcher click does: a window manager that keeps focus from programs acting on their own
// refuses a request without a time, so it carries the display server's clock.
void MainWindow::present() {
  if (destroyed_) return;
  gtk_window_present_with_time(GTK_WINDOW(window_.get()),
                               display_time().value_or(GDK_CURRENT_TIME));
}

gboolean MainWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  // The web view claims every key and hands back, by sending it to the window again, the ones
  // the page did not use; a page that does not answer hands back nothing. The runtime says
  // whether the page or the menu's shortcuts come first.
  auto* self = static_cast<MainWindow*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  const KeyStroke key = key_stroke_of(event);
  const auto to_page = [&] {
    if (!gtk_window_propagate_key_event(window, event)) return false;
    if (gtk_window_get_focus(window) == self->web_view()) self->events_.key_taken_by_page(key);
    return true;
  };
  switch (self->events_.key_pressed(key)) {
    case KeyRoute::kDrop:
      return TRUE;
    case KeyRoute::kPageFirst:
      if (to_page() || gtk_window_activate_key(window, event)) return TRUE;
      break;
    case KeyRoute::kMenuFirst:
      if (gtk_window_activate_key(window, event) || to_page()) return TRUE;
      break;
  }
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->events_.focus_changed(true, self->display_time());
  return FALSE;
}

gboolean MainWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  static_cast<MainWindow*>(data)->events_.focus_changed(false, std::nullopt);
  return FALSE;
}

gboolean MainWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Double and triple presses follow a plain press, which has been decided already.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto* self = static_cast<MainWindow*>(data);
  GtkWindow* window = GTK_WINDOW(self->window_.get());
  const bool active = gtk_window_is_active(window) != FALSE;
  if (!self->events_.button_pressed(active, event->button, event->time)) return FALSE;
  // Where no window manager activates on click, the press still does.
  if (!active) gtk_window_present_with_time(window, event->time);
  return TRUE;
}

gboolean MainWindow::on_view_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  return static_cast<MainWindow*>(data)->events_.button_released(event->button) ? TRUE : FALSE;
}

void MainWindow::apply_drag_reply(const DragSession::Reply& reply, GdkDragContext* drag,
                                  guint time) {
  if (reply.request_data) {
    const GdkAtom target = gtk_drag_dest_find_target(web_view(), drag, nullptr);
    if (target == GDK_NONE) {
      // Nothing that names files: the drag still belongs to the host, with no paths.
      apply_drag_reply(drag_.data_received({}), drag, time);
    } else {
      gtk_drag_get_data(web_view(), drag, target, time);
    }
  }
  if (reply.finish_drop) gtk_drag_finish(drag, TRUE, FALSE, time);
}

gboolean MainWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                    guint time, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  gdk_drag_status(drag, GDK_ACTION_COPY, time);
  self->apply_drag_reply(self->drag_.motion(events::DragPosition{x, y}), drag, time);
  return TRUE;
}

void MainWindow::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  self->drag_.leave();
  if (self->leave_source_ != 0) return;
  // The toolkit sends a leave just before a drop; only one with no drop after it is a leave.
  self->leave_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MainWindow*>(data);
        self->leave_source_ = 0;
        guarded([self] { self->drag_.leave_settled(); });
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean MainWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                  guint time, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  self->apply_drag_reply(self->drag_.drop(events::DragPosition{x, y}), drag, time);
  return TRUE;
}

void MainWindow::on_drag_data(GtkWidget* widget, GdkDragContext* drag, gint, gint,
                              GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::string_view uri_list;
  const gint length = gtk_selection_data_get_length(selection);
  if (length > 0) {
    uri_list =
        std::string_view(reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
                         static_cast<std::size_t>(length));
  }
  self->apply_drag_reply(self->drag_.data_received(uri_list), drag, time);
}

}  // namespace host::gtk
