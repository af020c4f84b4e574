#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/placement.hpp"
#include "records/settings.hpp"

// Host events: the names and JSON payloads window events become.
namespace host::events {

inline constexpr std::string_view kResize = "host://resize";
inline constexpr std::string_view kMove = "host://move";
inline constexpr std::string_view kCloseRequested = "host://close-requested";
inline constexpr std::string_view kDestroyed = "host://destroyed";
inline constexpr std::string_view kFocus = "host://focus";
inline constexpr std::string_view kBlur = "host://blur";
inline constexpr std::string_view kScaleChange = "host://scale-change";
inline constexpr std::string_view kThemeChanged = "host://theme-changed";
inline constexpr std::string_view kDragEnter = "host://drag-enter";
inline constexpr std::string_view kDragOver = "host://drag-over";
inline constexpr std::string_view kDragDrop = "host://drag-drop";
inline constexpr std::string_view kDragLeave = "host://drag-leave";
inline constexpr std::string_view kWebviewCreated = "host://webview-created";
inline constexpr std::string_view kWindowCreated = "host://window-created";

// Whom an event is addressed to: every listener, or the listeners of one window.
struct Target {
  enum class Kind { kAny, kWindow };
  Kind kind = Kind::kAny;
  std::string label;

  friend bool operator==(const Target&, const Target&) = default;
};

struct HostEvent {
  std::string name;
  nlohmann::json payload;
  Target target;
};

struct PhysicalSize {
  unsigned width = 0;
  unsigned height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// Drag positions: from the web view's top-left corner, in its own units, fractions dropped.
struct DragPosition {
  int x = 0;
  int y = 0;
};

PhysicalSize physical_size(Size logical, double scale_factor);

HostEvent resized(std::string_view label, PhysicalSize size);
HostEvent moved(std::string_view label, Position physical);
HostEvent close_requested(std::string_view label);
HostEvent destroyed(std::string_view label);
HostEvent focused(std::string_view label, bool focus);
HostEvent scale_changed(std::string_view label, double scale_factor, PhysicalSize size);
HostEvent theme_changed(std::string_view label, settings::Theme theme);
HostEvent drag_entered(std::string_view label, const std::vector<std::string>& paths,
                       DragPosition position);
HostEvent drag_over(std::string_view label, DragPosition position);
HostEvent drag_dropped(std::string_view label, const std::vector<std::string>& paths,
                       DragPosition position);
HostEvent drag_left(std::string_view label);
HostEvent webview_created(std::string_view label);
HostEvent window_created(std::string_view label);

// One line of JSON naming the event, its payload and its target, for logs and tests.
std::string to_log_line(const HostEvent& event);

}  // namespace host::events
