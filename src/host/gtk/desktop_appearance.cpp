/*
 * Turns GLib and GTK callbacks into events for the tracker and carries out the actions it hands
 * back through `perform`. The constructor asks for the session bus; `on_bus` subscribes to the
 * portal's changes and then lets the tracker start its reads, whose replies arrive in `on_read`.
 * Bus replies and the timer carry a bare pointer to the object, so the destructor cancels or
 * removes them, and a cancelled reply must return before it touches that pointer.
 */
#include "host/gtk/desktop_appearance.hpp"

#include <string>
#include <utility>

#include "host/color_scheme_setting.hpp"
#include "host/loop_fault.hpp"

namespace host::gtk {
namespace {

using support::GCharPtr;
using support::GErrorPtr;

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kPreferDarkProperty = "gtk-application-prefer-dark-theme";

using support::GVariantPtr;

// False for a null error too, so a call that succeeded passes through.
bool cancelled(const GErrorPtr& error) {
  return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// What the bus's signal subscription points at: it may call back after the owner has gone,
// until the bus lets the subscription go.
struct DesktopAppearance::SignalLink {
  // Set to null by the destructor; a signal delivered after that is dropped.
  DesktopAppearance* owner = nullptr;
};

DesktopAppearance::DesktopAppearance(GtkSettings* settings, Report report)
    : settings_(settings),
      report_(std::move(report)),
      tracker_([this](const AppearanceTracker::Action& action) { perform(action); }),
      cancellable_(g_cancellable_new()) {
  // `settings_` holds no reference: the settings object must outlive this one, whose destructor
  // disconnects from it.
  g_signal_connect(settings_, "notify::gtk-theme-name",
                   G_CALLBACK(guarded_callback<on_toolkit_setting>), this);
  g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme",
                   G_CALLBACK(guarded_callback<on_toolkit_setting>), this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), on_bus, this);
}

DesktopAppearance::~DesktopAppearance() {
  g_cancellable_cancel(cancellable_.get());
  if (settle_source_ != 0) g_source_remove(settle_source_);
  // Only cleared here, not deleted: the subscription's destroy notify frees the link once GDBus is
  // done with it.
  if (link_ != nullptr) link_->owner = nullptr;
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  g_signal_handlers_disconnect_by_data(settings_, this);
}

void DesktopAppearance::perform(const AppearanceTracker::Action& action) {
  using Kind = AppearanceTracker::Action::Kind;
  switch (action.kind) {
    case Kind::kRead: {
      const std::string method(action.method);
      // A reply of any type but `(v)` comes back as an error. One that takes 3000 ms is past
      // `kSettleMs` but within the call's 5000 ms, so it still reaches the tracker.
      g_dbus_connection_call(
          bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method.c_str(),
          g_variant_new("(ss)", web_policy::kAppearanceNamespace, web_policy::kColorSchemeKey),
          G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(),
          on_read, this);
      return;
    }
    case Kind::kStartSettleTimer:
      // A start while the timer runs keeps the first deadline.
      if (settle_source_ == 0) settle_source_ = g_timeout_add(kSettleMs, on_settle_timeout, this);
      return;
    case Kind::kStopSettleTimer:
      if (settle_source_ != 0) {
        g_source_remove(settle_source_);
        settle_source_ = 0;
      }
      return;
    // GTK 3's dark variant of the theme is the application's "prefer dark" setting.
    case Kind::kSetChromeVariant:
      // The change notifies at once, so `on_toolkit_setting` calls into the tracker before this
      // returns.
      g_object_set(settings_, kPreferDarkProperty, action.dark ? TRUE : FALSE, nullptr);
      return;
    case Kind::kResetChromeVariant:
      // Drops the application's own value, so the setting follows the desktop's again.
      gtk_settings_reset_property(settings_, kPreferDarkProperty);
      return;
    case Kind::kReport:
      report(action.desktop);
      return;
  }
}

void DesktopAppearance::report(std::optional<web_policy::ColorScheme> desktop) {
  gchar* theme_name = nullptr;
  gboolean prefer_dark = FALSE;
  // Read afresh for each report. The name is a copy to free and may be null, which is passed on as
  // an empty name.
  g_object_get(settings_, "gtk-theme-name", &theme_name, kPreferDarkProperty, &prefer_dark,
               nullptr);
  const GCharPtr owned(theme_name);
  report_(web_policy::theme_of(desktop, owned ? owned.get() : "", prefer_dark != FALSE));
}

void DesktopAppearance::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &raw_error);
  const GErrorPtr error(raw_error);
  if (cancelled(error)) return;  // the owner is gone
  guarded([&] {
    auto* self = static_cast<DesktopAppearance*>(data);
    if (bus == nullptr) {
      self->tracker_.bus_unavailable();
      return;
    }
    // The bus may end while the program runs; GDBus would then end the process (it raises
    // SIGTERM on itself). Only the desktop's appearance is lost with it.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    self->bus_.reset(bus);
    // Watched before the first read, so a change between the two is not lost.
    self->link_ = new SignalLink{self};
    // The namespace is matched against the signal's first argument, so the bus filters out other
    // namespaces, but other keys of this one still arrive.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
        web_policy::kAppearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, self->link_,
        [](gpointer link) { delete static_cast<SignalLink*>(link); });
    // Comes last, since a read the tracker asks for goes out on `bus_`.
    self->tracker_.bus_available();
  });
}

void DesktopAppearance::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
  const GVariantPtr owned(reply);
  const GErrorPtr error(raw_error);
  if (cancelled(error)) return;  // the owner is gone
  guarded([&] {
    AppearanceTracker& tracker = static_cast<DesktopAppearance*>(data)->tracker_;
    if (reply == nullptr) {
      // A portal without the method is told apart from the rest, such as a timeout or no portal at
      // all.
      tracker.read_failed(g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)
                              ? AppearanceTracker::ReadFailure::kUnknownMethod
                              : AppearanceTracker::ReadFailure::kOther);
      return;
    }
    tracker.read_answered(web_policy::color_scheme_of_reply(reply));
  });
}

void DesktopAppearance::on_setting_changed(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar*, GVariant* parameters,
                                           gpointer data) {
  guarded([&] {
    DesktopAppearance* self = static_cast<SignalLink*>(data)->owner;
    if (self == nullptr) return;
    const std::optional<web_policy::ColorScheme> scheme =
        web_policy::color_scheme_of_change(parameters);
    if (!scheme) return;  // another setting
    self->tracker_.portal_changed(*scheme);
  });
}

gboolean DesktopAppearance::on_settle_timeout(gpointer data) {
  auto* self = static_cast<DesktopAppearance*>(data);
  // Cleared before the tracker runs: the source ends with this return, so a stop asked for
  // meanwhile must not remove it, and a new start must not be taken for a repeat.
  self->settle_source_ = 0;
  guarded([self] { self->tracker_.settle_timeout(); });
  return G_SOURCE_REMOVE;
}

// Also runs for changes `perform` makes itself; nothing here tells them from the desktop's.
void DesktopAppearance::on_toolkit_setting(GObject*, GParamSpec*, gpointer data) {
  static_cast<DesktopAppearance*>(data)->tracker_.toolkit_changed();
}

}  // namespace host::gtk
