#include "host/script_batch.hpp"

#include <utility>

namespace host {

ScriptBatch::Added ScriptBatch::add(std::string_view script) {
  if (!std::exchange(turn_open_, true)) {
    return Added::kRunAlone;
  }
  if (script.size() >= kMaxBytes) {
    return Added::kRunAfterKept;
  }
  // The line break ends a trailing line comment before the closing brace.
  kept_.append("try{").append(script).append("\n}catch{}\n");
  return kept_.size() >= kMaxBytes ? Added::kFull : Added::kKept;
}

std::string ScriptBatch::take() {
  return std::exchange(kept_, std::string{});
}

std::string ScriptBatch::end_turn() {
  turn_open_ = false;
  return take();
}

}  // namespace host
