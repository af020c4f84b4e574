#include "host/gtk/main_window.hpp"

#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "host/events.hpp"
#include "host/gtk/bridge_gtk.hpp"
#include "host/gtk/menu_bar.hpp"
#include "host/gtk/permissions.hpp"
#include "host/loop_fault.hpp"
#include "host/placement.hpp"
#include "host/web_policy.hpp"
#include "support/startup_mark.hpp"

namespace host::gtk {
namespace {

using support::adopt;
using support::retain;

constexpr const char* kUriListTarget = "text/uri-list";

WebKitWebView* as_view(GtkWidget* widget) {
  return WEBKIT_WEB_VIEW(widget);
}

// Every handler runs guarded: an exception must not cross back into the toolkit or the
// engine. `OnFault` is what a handler that answers a value answers when it faults.
template <auto Handler, auto... OnFault>
void connect_guarded(gpointer instance, const char* signal, gpointer self) {
  g_signal_connect(instance, signal, G_CALLBACK((guarded_callback<Handler, OnFault...>)), self);
}

}  // namespace

MainWindow::MainWindow(const WindowRequest& request, Runtime& runtime)
    : label_(request.config.label),
      location_(request.location),
      runtime_(runtime),
      drag_(request.config.label),
      activation_click_(request.config.accept_first_mouse),
      controlled_by_automation_(request.controlled_by_automation) {}

support::Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowRequest& request,
                                                                Runtime& runtime,
                                                                WebKitWebContext* web_context) {
  std::unique_ptr<MainWindow> window(new MainWindow(request, runtime));
  if (auto built = window->build(request, web_context); !built) {
    return std::unexpected(built.error());
  }
  return window;
}

support::Result<void> MainWindow::build(const WindowRequest& request,
                                        WebKitWebContext* web_context) {
  const settings::WindowConfig& config = request.config;
  // The view and its load come first: the engine starts its processes and fetches the page while
  // the toolkit makes the window and its menu bar.
  content_manager_ = adopt(webkit_user_content_manager_new());
  // Whether an automation client may drive the view is fixed when the view is made.
  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
      content_manager_.get(), "is-controlled-by-automation", controlled_by_automation_, nullptr));
  if (view == nullptr) {
    return support::fail("runtime error: failed to create webview: the web engine made none");
  }
  view_ = retain(view);

  WebKitSettings* web_settings = webkit_web_view_get_settings(as_view(view));
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);
  webkit_settings_set_enable_media_stream(web_settings, TRUE);
  if (request.mock_capture_devices) {
    webkit_settings_set_enable_mock_capture_devices(web_settings, TRUE);
  }
  webkit_settings_set_enable_javascript(web_settings, !config.javascript_disabled);
  if (config.user_agent) {
    webkit_settings_set_user_agent(web_settings, config.user_agent->c_str());
  }

  if (config.drag_drop_enabled) {
    // The view would otherwise take file drops itself and navigate to them.
    gtk_drag_dest_unset(view);
    GtkTargetEntry target{const_cast<gchar*>(kUriListTarget), 0, 0};
    gtk_drag_dest_set(view, GtkDestDefaults{}, &target, 1, GDK_ACTION_COPY);
  }
  connect_view_signals();

  protocol::WebviewLabels labels{.window = label_, .webview = label_};
  if (auto attached = attach_bridge(as_view(view), request.bridge, labels); !attached) {
    return support::fail("runtime error: failed to create webview: " + attached.error().message);
  }
  // Asked before the load starts, so the page most likely paints in the desktop's scheme.
  appearance_ = std::make_unique<DesktopAppearance>(
      gtk_settings_get_default(),
      [this](settings::Theme theme) { runtime_.host().theme_observed(label_, theme); });
  webkit_web_view_load_uri(as_view(view), location_.text().c_str());
  support::startup_mark("load-requested");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) {
    return support::fail("runtime error: failed to create window");
  }
  window_ = retain(window);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_resizable(gtk_window, config.resizable);
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_deletable(gtk_window, config.closable);
  if (const auto& icon = request.icon) {
    icon_ = adopt(gdk_pixbuf_new_from_data(
        icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
    gtk_window_set_icon(gtk_window, icon_.get());
  }

  accelerators_ = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(gtk_window, accelerators_.get());
  GtkWidget* menu_bar =
      build_menu_bar(request.menu, accelerators_.get(),
                     [this](menu::ItemKind kind) { runtime_.menu_item(*this, kind); });

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(box);

  int menu_minimum = 0;
  int menu_height = 0;
  gtk_widget_get_preferred_height(menu_bar, &menu_minimum, &menu_height);
  place(config, menu_height);

  connect_window_signals();
#if TESSALINE_BENCH_MARKS
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     static bool shown = false;
                     if (!shown) support::startup_mark("window-shown");
                     shown = true;
                     return FALSE;
                   }),
                   nullptr);
#endif

  if (config.visible) {
    gtk_widget_show(window);
    if (config.focus) gtk_window_present(gtk_window);
  }
  gtk_widget_grab_focus(view);
  return {};
}

void MainWindow::place(const settings::WindowConfig& config, int menu_height) {
  GtkWindow* window = GTK_WINDOW(window_.get());
  const Size content = clamped_content_size(config);
  // The menu bar sits above the content, so it adds to the window's height.
  gtk_window_set_default_size(window, static_cast<int>(content.width),
                              static_cast<int>(content.height) + menu_height);
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0)) + menu_height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT)) + menu_height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }

  if (config.x && config.y && !config.center) {
    gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
    return;
  }
  if (!config.center) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (config.x && config.y) {
    monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(*config.x),
                                               static_cast<int>(*config.y));
  } else {
    monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const Position corner =
      centred_position(config, Monitor{LogicalRect{area.x, area.y, area.width, area.height},
                                       static_cast<double>(gdk_monitor_get_scale_factor(monitor))});
  gtk_window_move(window, corner.x, corner.y);
}

void MainWindow::connect_window_signals() {
  GtkWidget* window = window_.get();
  connect_guarded<on_key_press, TRUE>(window, "key-press-event", this);
  connect_guarded<on_delete, TRUE>(window, "delete-event", this);
  connect_guarded<on_destroy>(window, "destroy", this);
  connect_guarded<on_configure, FALSE>(window, "configure-event", this);
  connect_guarded<on_focus_in, FALSE>(window, "focus-in-event", this);
  connect_guarded<on_focus_out, FALSE>(window, "focus-out-event", this);
  connect_guarded<on_window_state, FALSE>(window, "window-state-event", this);
  connect_guarded<on_scale_factor>(window, "notify::scale-factor", this);
}

void MainWindow::connect_view_signals() {
  GtkWidget* view = view_.get();
  connect_guarded<on_view_allocate>(view, "size-allocate", this);
  // Run before the engine's own handlers, so a press kept back never reaches the page.
  connect_guarded<on_view_press, FALSE>(view, "button-press-event", this);
  connect_guarded<on_view_release, FALSE>(view, "button-release-event", this);
  // A drag whose handler faulted is refused.
  connect_guarded<on_drag_motion, FALSE>(view, "drag-motion", this);
  connect_guarded<on_drag_leave>(view, "drag-leave", this);
  connect_guarded<on_drag_drop, FALSE>(view, "drag-drop", this);
  connect_guarded<on_drag_data>(view, "drag-data-received", this);
  // The engine's own answers: its default policy, no new window, no dialog; permissions as the
  // policy decides.
  connect_guarded<on_decide_policy, FALSE>(view, "decide-policy", this);
  connect_guarded<on_create, nullptr>(view, "create", this);
  connect_guarded<on_script_dialog, TRUE>(view, "script-dialog", this);
  connect_guarded<on_permission, FALSE>(view, "permission-request", this);
  // A client closing its browsing context closes the window as its close button does. The
  // engine sends a page's own window.close() the same way, so only automated runs answer it.
  if (controlled_by_automation_) connect_guarded<on_automation_close>(view, "close", this);
}

MainWindow::~MainWindow() {
  if (leave_source_ != 0) g_source_remove(leave_source_);
  appearance_.reset();
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!destroyed_) gtk_widget_destroy(window_.get());
  }
}

double MainWindow::scale_factor() const {
  return gtk_widget_get_scale_factor(window_.get());
}

std::optional<std::uint32_t> MainWindow::display_time() const {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
#endif
  return std::nullopt;
}

void MainWindow::report_size() {
  GtkAllocation allocation;
  gtk_widget_get_allocation(view_.get(), &allocation);
  runtime_.host().resized(label_,
                          events::physical_size(Size{static_cast<double>(allocation.width),
                                                     static_cast<double>(allocation.height)},
                                                scale_factor()));
}

void MainWindow::report_position() {
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  if (surface == nullptr) return;
  GdkRectangle frame;
  gdk_window_get_frame_extents(surface, &frame);
  Position main_monitor{};
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    main_monitor = Position{area.x, area.y};
  }
  runtime_.host().moved(
      label_, position_from_main_monitor(Position{frame.x, frame.y}, main_monitor, scale_factor()));
}

void MainWindow::request_close() {
  gtk_window_close(GTK_WINDOW(window_.get()));
}

void MainWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_.get());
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
  if (fullscreen_) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

void MainWindow::edit(EditCommand command) {
  const char* name = nullptr;
  switch (command) {
    case EditCommand::kCopy:
      name = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case EditCommand::kCut:
      name = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case EditCommand::kPaste:
      name = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case EditCommand::kSelectAll:
      name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
    case EditCommand::kUndo:
      name = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case EditCommand::kRedo:
      name = WEBKIT_EDITING_COMMAND_REDO;
      break;
  }
  webkit_web_view_execute_editing_command(as_view(view_.get()), name);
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
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

gboolean MainWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // The page sees every key first; the web view hands back the ones it did not use, and only
  // those reach the menu's shortcuts.
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->runtime_.close_requested(*self, self->label_);
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->destroyed_ = true;
  self->runtime_.window_destroyed(self->label_);
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<MainWindow*>(data)->report_position();
  return FALSE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->activation_click_.activated(self->display_time());
  self->runtime_.host().focus_changed(self->label_, true);
  return FALSE;
}

gboolean MainWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->activation_click_.deactivated();
  self->runtime_.host().focus_changed(self->label_, false);
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<MainWindow*>(data)->fullscreen_ =
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void MainWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  GtkAllocation allocation;
  gtk_widget_get_allocation(self->view_.get(), &allocation);
  const double scale = self->scale_factor();
  self->runtime_.host().scale_changed(
      self->label_, scale,
      events::physical_size(
          Size{static_cast<double>(allocation.width), static_cast<double>(allocation.height)},
          scale));
}

gboolean MainWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Double and triple presses follow a plain press, which has been decided already.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto* self = static_cast<MainWindow*>(data);
  GtkWindow* window = GTK_WINDOW(self->window_.get());
  const bool active = gtk_window_is_active(window) != FALSE;
  if (!self->activation_click_.press(active, event->button, event->time)) return FALSE;
  // Where no window manager activates on click, the press still does.
  if (!active) gtk_window_present_with_time(window, event->time);
  return TRUE;
}

gboolean MainWindow::on_view_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  return static_cast<MainWindow*>(data)->activation_click_.release(event->button) ? TRUE : FALSE;
}

void MainWindow::on_view_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  static_cast<MainWindow*>(data)->report_size();
}

void MainWindow::apply_drag_step(const DragTracker::Step& step, GdkDragContext* drag, guint time) {
  if (step.request_data) {
    const GdkAtom target = gtk_drag_dest_find_target(view_.get(), drag, nullptr);
    if (target == GDK_NONE) {
      // Nothing that names files: the drag still belongs to the host, with no paths.
      apply_drag_step(drag_.data_received({}), drag, time);
    } else {
      gtk_drag_get_data(view_.get(), drag, target, time);
    }
  }
  for (const events::HostEvent& event : step.events) runtime_.host().raise(event);
  if (step.finish_drop) gtk_drag_finish(drag, TRUE, FALSE, time);
}

gboolean MainWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                    guint time, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  gdk_drag_status(drag, GDK_ACTION_COPY, time);
  self->apply_drag_step(self->drag_.motion(events::DragPosition{x, y}), drag, time);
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
        guarded([self] {
          for (const events::HostEvent& event : self->drag_.leave_settled().events) {
            self->runtime_.host().raise(event);
          }
        });
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean MainWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                  guint time, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  self->apply_drag_step(self->drag_.drop(events::DragPosition{x, y}), drag, time);
  return TRUE;
}

void MainWindow::on_drag_data(GtkWidget* widget, GdkDragContext* drag, gint, gint,
                              GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  const gint length = gtk_selection_data_get_length(selection);
  if (length > 0) {
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(selection));
    paths = paths_from_uri_list(std::string_view(bytes, static_cast<std::size_t>(length)));
  }
  self->apply_drag_step(self->drag_.data_received(std::move(paths)), drag, time);
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Every navigation is allowed; a new-window request then meets `create`, which opens none.
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  const auto outcome = web_policy::decide_response(
      webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE,
      disposition ? std::optional<std::string_view>(disposition) : std::nullopt);
  if (outcome == web_policy::ResponseDecision::kShow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Shown never, answered as if nobody handled it: alert returns, confirm is false, prompt is
  // null, and leaving a page is not held up.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
  return TRUE;
}

gboolean MainWindow::on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                   gpointer data) {
  // Every kind is answered here: the engine's own default grants pointer lock.
  answer_permission(view, request, static_cast<MainWindow*>(data)->location_);
  return TRUE;
}

void MainWindow::on_automation_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->runtime_.close_requested(*self, self->label_);
}

}  // namespace host::gtk
