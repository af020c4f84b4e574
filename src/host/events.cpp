/*
 * Builds host events from plain values, without touching a window or sending anything. Window
 * events go through one helper that addresses them to the window's label, while the two creation
 * events address every listener and carry the label in their payload. The log writer turns a
 * finished event into text. Names and payload keys are what listeners match on, so changing one
 * changes what they receive.
 */
#include "host/events.hpp"

#include <cmath>

namespace host::events {
namespace {

using nlohmann::json;

// Copies the name and label, so the event doesn't depend on the caller's strings.
HostEvent to_window(std::string_view name, std::string_view label, json payload) {
  return HostEvent{std::string(name), std::move(payload),
                   Target{Target::Kind::kWindow, std::string(label)}};
}

json position_json(int x, int y) {
  return json{{"x", x}, {"y", y}};
}

json size_json(PhysicalSize size) {
  return json{{"width", size.width}, {"height", size.height}};
}

}  // namespace

// Rounds to the nearest pixel, halves away from zero: a width of 333 at scale 1.5 is 499.5 and
// becomes 500. Sizes must not be negative, since the result is unsigned.
PhysicalSize physical_size(Size logical, double scale_factor) {
  return PhysicalSize{static_cast<unsigned>(std::lround(logical.width * scale_factor)),
                      static_cast<unsigned>(std::lround(logical.height * scale_factor))};
}

HostEvent resized(std::string_view label, PhysicalSize size) {
  return to_window(kResize, label, size_json(size));
}

HostEvent moved(std::string_view label, Position physical) {
  return to_window(kMove, label, position_json(physical.x, physical.y));
}

HostEvent close_requested(std::string_view label) {
  // The null pointer becomes a JSON null: the event has a payload field but nothing to tell.
  return to_window(kCloseRequested, label, nullptr);
}

HostEvent destroyed(std::string_view label) {
  return to_window(kDestroyed, label, nullptr);
}

HostEvent focused(std::string_view label, bool focus) {
  // Gaining and losing focus are two event names, not one event with a flag.
  return to_window(focus ? kFocus : kBlur, label, nullptr);
}

HostEvent scale_changed(std::string_view label, double scale_factor, PhysicalSize size) {
  // The size travels with the scale, so a listener needn't wait for a resize event to learn it.
  return to_window(kScaleChange, label,
                   json{{"scaleFactor", scale_factor}, {"size", size_json(size)}});
}

HostEvent theme_changed(std::string_view label, settings::Theme theme) {
  return to_window(kThemeChanged, label, theme == settings::Theme::kDark ? "dark" : "light");
}

HostEvent drag_entered(std::string_view label, const std::vector<std::string>& paths,
                       DragPosition position) {
  return to_window(kDragEnter, label,
                   json{{"paths", paths}, {"position", position_json(position.x, position.y)}});
}

HostEvent drag_over(std::string_view label, DragPosition position) {
  return to_window(kDragOver, label, json{{"position", position_json(position.x, position.y)}});
}

HostEvent drag_dropped(std::string_view label, const std::vector<std::string>& paths,
                       DragPosition position) {
  return to_window(kDragDrop, label,
                   json{{"paths", paths}, {"position", position_json(position.x, position.y)}});
}

HostEvent drag_left(std::string_view label) {
  return to_window(kDragLeave, label, nullptr);
}

HostEvent webview_created(std::string_view label) {
  // The default target is every listener; the label in the payload tells them which view is meant.
  return HostEvent{std::string(kWebviewCreated), json{{"label", label}}, Target{}};
}

HostEvent window_created(std::string_view label) {
  return HostEvent{std::string(kWindowCreated), json{{"label", label}}, Target{}};
}

// Invalid bytes come out as the Unicode replacement character, so such a file name can't be
// recovered from the log. Without indentation, and with line breaks inside strings escaped, the
// result stays on one line.
std::string to_log_line(const HostEvent& event) {
  json target = event.target.kind == Target::Kind::kAny
                    ? json{{"kind", "any"}}
                    : json{{"kind", "window"}, {"label", event.target.label}};
  // Payloads carry file names, which need not be UTF-8: a log line must never throw.
  return json{{"event", event.name}, {"payload", event.payload}, {"target", target}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

}  // namespace host::events
