#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Scripts for one page made within one turn of the loop (answers to commands that arrived
// together, events) go to the engine as one script: each run of a script costs the engine a
// message each way and a compile, far more than the script itself. The first script of a turn
// runs alone at once, so a lone answer waits for nothing; those after it wait for the turn's end.
//
// Each kept script runs inside its own try block: one that throws stops neither the others nor
// the batch, as a script run alone would not. Scripts must be complete statements or expressions
// (as generated answers and event calls are); one with a syntax error would fail its batch.
class ScriptBatch {
 public:
  // A batch this large runs at once, with no wait for the turn's end.
  static constexpr std::size_t kMaxBytes = std::size_t{64} * 1024;

  enum class Added {
    // No script ran yet this turn: the caller runs this one itself, now, and ends the turn
    // (`end_turn`) once the loop has handled what was pending.
    kRunAlone,
    // Kept for the turn's end.
    kKept,
    // Kept, and the batch reached kMaxBytes: the caller runs `take()` now.
    kFull,
    // Too large to copy into a batch: the caller runs `take()`, then this script itself.
    kRunAfterKept,
  };

  Added add(std::string_view script);
  // The kept scripts as one script (empty when none), leaving none kept.
  std::string take();
  // The turn is over: returns what is kept, and the next script runs alone again.
  std::string end_turn();
  // Forgets the kept scripts: the document they were made for has gone.
  void discard() { kept_.clear(); }

 private:
  bool turn_open_ = false;
  std::string kept_;
};

}  // namespace host
