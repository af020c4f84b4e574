#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "host/web_policy.hpp"

namespace host {

// When the window's appearance follows the desktop: which portal answer counts, when the older
// portal's read is tried, when the first appearance settles, when the window's chrome is put in
// its dark or light variant or handed back to the toolkit's own settings, and when the
// appearance is reported. A backend feeds it what the bus, its timer and the toolkit tell it,
// and carries out the actions it asks for.
class AppearanceTracker {
 public:
  // The portal's read calls: the current one, and the one older portals have instead.
  static constexpr std::string_view kReadOne = "ReadOne";
  static constexpr std::string_view kLegacyRead = "Read";

  // The portal read under way.
  enum class State {
    kWaitingForBus,  // the session bus is not connected yet
    kReading,        // `ReadOne` asked
    kReadingLegacy,  // `Read` asked, the portal having no `ReadOne`
    kIdle,           // nothing outstanding: answered, failed, or no bus
  };

  enum class ReadFailure { kUnknownMethod, kOther };

  struct Action {
    enum class Kind {
      kRead,              // call `method` on the portal
      kStartSettleTimer,  // settle_timeout() after the backend's settle time
      kStopSettleTimer,
      // The window's chrome in its dark variant (`dark`) or its light one, whatever the
      // toolkit's settings say; the web view's `prefers-color-scheme` follows it.
      kSetChromeVariant,
      kResetChromeVariant,  // the variant the user's toolkit settings (or its default) give again
      // The appearance: web_policy::theme_of(desktop, the toolkit's theme name, whether the
      // chrome is in its dark variant), read when the action is carried out.
      kReport,
    };
    Kind kind;
    std::string_view method;
    bool dark = false;
    std::optional<web_policy::ColorScheme> desktop;
  };

  // Carries out one action. It may call back into the tracker (the toolkit announces the
  // setting the action changed) before it returns.
  using Perform = std::function<void(const Action&)>;

  explicit AppearanceTracker(Perform perform) : perform_(std::move(perform)) {}

  void bus_available();
  // No session bus: the toolkit's settings decide.
  void bus_unavailable();
  void read_answered(web_policy::ColorScheme scheme);
  void read_failed(ReadFailure failure);
  void settle_timeout();
  // The portal announced a new colour scheme.
  void portal_changed(web_policy::ColorScheme scheme);
  // The toolkit's theme name or its dark-variant setting changed.
  void toolkit_changed();

  State state() const { return state_; }
  // The first appearance has been reported.
  bool settled() const { return settled_; }
  // The desktop's preference; empty until the portal states one.
  std::optional<web_policy::ColorScheme> desktop() const { return desktop_; }

 private:
  void read(std::string_view method, State reading);
  void apply(web_policy::ColorScheme scheme);
  void settle();
  void report();

  Perform perform_;
  State state_ = State::kWaitingForBus;
  bool settled_ = false;
  bool timer_running_ = false;
  bool overridden_ = false;
  std::optional<web_policy::ColorScheme> desktop_;
};

}  // namespace host
