#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace bridge {

// How a quick read ended.
enum class QuickRead {
  kRead,     // the text is one JSON value; every event was given
  kStopped,  // an event handler asked to stop
  kUnsure,   // the text holds something this reader leaves to the library's reader: an error,
             // a byte-order mark, a number out of range, nesting past the limit
};

// Reads JSON text as the JSON library's reader does, giving the same events with the same
// values in the same order, only several times faster: text with no fault, which is what pages
// send. It gives up at the first thing it is not sure of, which includes every error, so the
// library's reader can then read the text again and give its own message. Never recurses;
// nesting deeper than `max_depth` is left to the library's reader too.
QuickRead read_json_quickly(std::string_view text, nlohmann::json_sax<nlohmann::json>& events,
                            std::size_t max_depth);

// Whether `text` is one JSON value, as the library's `accept` says, at any depth.
bool accepts_json(std::string_view text);

}  // namespace bridge
