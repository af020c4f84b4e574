#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "host/appearance_tracker.hpp"
#include "host/web_policy.hpp"
#include "records/settings.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {

// The window's light or dark appearance, following the desktop. Current desktops publish the
// user's choice through the settings portal on the session bus, and a GTK 3 program sees no
// change in its own settings when the user flips it; so the portal is read and watched here,
// and its preference is handed to the toolkit's "prefer dark" setting, which the web view's
// `prefers-color-scheme` follows. With no portal, the toolkit's own settings decide. What to do
// when is `AppearanceTracker`'s; this carries its actions out with GLib and GTK.
class DesktopAppearance {
 public:
  using Report = std::function<void(settings::Theme)>;

  // How long the first appearance waits for the portal's answer before the toolkit's settings
  // decide; an answer that comes later still applies. A session bus that is not there fails
  // at once.
  static constexpr guint kSettleMs = 2000;
  static constexpr int kCallTimeoutMs = 5000;

  // Starts reading the portal and returns at once. `report` gets the appearance when the
  // first read settles (an answer, a failure, `kSettleMs` or a change the portal announces),
  // then each time the portal or the toolkit's settings change it.
  DesktopAppearance(GtkSettings* settings, Report report);
  ~DesktopAppearance();
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

 private:
  struct SignalLink;

  void perform(const AppearanceTracker::Action& action);
  void report(std::optional<web_policy::ColorScheme> desktop);

  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* signal, GVariant* parameters,
                                 gpointer link);
  static gboolean on_settle_timeout(gpointer self);
  static void on_toolkit_setting(GObject* object, GParamSpec* spec, gpointer self);

  GtkSettings* settings_;
  Report report_;
  AppearanceTracker tracker_;
  support::GObjectPtr<GCancellable> cancellable_;
  support::GObjectPtr<GDBusConnection> bus_;
  SignalLink* link_ = nullptr;
  guint subscription_ = 0;
  guint settle_source_ = 0;
};

}  // namespace host::gtk
