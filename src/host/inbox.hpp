#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/bridge.hpp"
#include "host/backend.hpp"
#include "protocol/http_fields.hpp"
#include "protocol/labels.hpp"
#include "support/error.hpp"

namespace host {

// How much of the request bodies is read in one turn of the main loop: the body is in memory,
// so this bounds how long one turn takes, not how long a read waits.
inline constexpr std::size_t kBodyBytesPerTurn = std::size_t{1} << 20;
// What one window may have waiting in the inbox: a page that sends more before the inbox has
// caught up loses what it sends past this, and one line says so. Far above what a page does in
// use; it bounds what a flood makes the process hold: the items and the engine's texts.
// Commands with the run's key have as many places again of their own, so a keyless frame's
// flood cannot crowd the page's own commands out: an `ipc` request's key is in its head, and a
// port message that finds the others' places taken is looked at for the key's ending. A
// command with the key that finds no place is answered at once with an error, so its promise
// settles (a port message's callback ids are read from its end); any other is let go as a
// command with a wrong key would be (an `ipc` request fails, a port message is dropped).
inline constexpr std::size_t kMaxQueuedItems = 4096;
inline constexpr std::size_t kMaxQueuedUnits = std::size_t{64} << 20;
// What handling one port message costs of the turn's budget besides its text: so a backlog of
// tiny messages takes turns too, and the window is not stopped by one.
inline constexpr std::size_t kPortMessageCost = std::size_t{1} << 10;
// The answer to a request whose address and headers pass protocol::kMaxRequestHeadBytes.
inline constexpr unsigned kHeadTooLargeStatus = 431;
// How much of a body one read takes at most.
inline constexpr std::size_t kBodyReadPieceBytes = std::size_t{64} << 10;
// JSON longer than this is parsed off the main thread: the reader takes tens of milliseconds
// per MiB, and the window must not stop for it.
inline constexpr std::size_t kInlineParseBytes = std::size_t{64} << 10;

// How the inbox waits: on the main loop and a worker thread in the program, by hand in tests.
struct InboxScheduler {
  // Runs `task` on the main thread; callable from any thread.
  TaskPoster to_main_thread;
  // Runs `task` on the main thread in a later turn of the main loop.
  std::function<void(std::function<void()> task)> later;
  // Runs `work` on a thread of its own, then `done` on the main thread. A fault in `work` is a
  // fault of the loop, reported on the main thread instead of `done`.
  std::function<void(std::function<void()> work, std::function<void()> done)> off_main_thread;
  // Gives freed memory back to the system; none when empty. Called on the main thread in a
  // turn of its own, after one or more inputs of at least kReleaseMemoryBytes were let go, and
  // before any input that arrives later or waited for a parse is handled.
  std::function<void()> release_memory;
};

// The program's scheduler: the backend's loop, and a thread of its own per long parse.
InboxScheduler main_loop_scheduler(Backend& backend);

// Everything pages send to the native side through one web context, handled in arrival order
// across both carriers. An `ipc` request's head is judged at once; bodies are read one at a
// time, at most kBodyBytesPerTurn per turn of the main loop, a body over kMaxCommandBytes is
// refused without reading its rest, and JSON longer than kInlineParseBytes is parsed on a
// worker thread while the rest waits. So a page that posts huge or deep input neither stops the
// window nor makes the process hold more than one command's input at once. After large input
// the scheduler's release_memory runs in the next turn, before anything that arrives later;
// what arrives meanwhile shares the next release. Lives on the main thread; held by a shared
// pointer, which a running parse keeps alive.
class Inbox : public std::enable_shared_from_this<Inbox> {
 public:
  static std::shared_ptr<Inbox> create(const bridge::Bridge& bridge, InboxScheduler scheduler);
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  const bridge::Bridge& bridge() const { return bridge_; }

  // What the inbox waits for. Input is handled only when ready; each wait ends in a turn of
  // the main loop (or the parse's end), which pumps again.
  enum class Phase {
    kReady,
    kAwaitingTurn,     // this turn's reading budget is used; the next turn goes on
    kParsing,          // a long input is parsed on a worker; everything else waits
    kAwaitingRelease,  // large input went; memory is given back before anything else
  };
  Phase phase() const { return phase_; }

  // `labels` is null when the requesting web view is none of the program's.
  void on_ipc_request(std::unique_ptr<SchemeRequest> request,
                      const protocol::WebviewLabels* labels);
  // The window's web process ended: what its documents sent that is still waiting in the queue
  // is let go, each `ipc` request failed, and the window's places in the queue are freed. An
  // input already taken from the queue (being read on a worker) is finished as usual.
  void forget_window(const std::string& window);
  // `document` is the posting document, taken when the message arrived; `evaluate`
  // runs an answer script in the page, on the main thread.
  void on_port_message(std::unique_ptr<PortMessage> message,
                       std::shared_ptr<const bridge::CommittedDocument> document,
                       protocol::WebviewLabels labels, std::function<void(std::string)> evaluate);

 private:
  // Whose share of a window's place in the queue an item takes: commands with the run's key
  // count apart from everything else.
  enum class Share { kKeyed, kOthers };
  struct IpcItem {
    std::shared_ptr<SchemeRequest> request;
    bridge::CommandHead head;
    protocol::WebviewLabels labels;
    protocol::RawBytes body;
    bool body_open = false;  // more of the body is to be read
    Share share = Share::kOthers;
  };
  struct PortItem {
    std::unique_ptr<PortMessage> message;  // none once refused for its length
    std::size_t units = 0;
    std::shared_ptr<const bridge::CommittedDocument> document;
    protocol::WebviewLabels labels;
    std::function<void(std::string)> evaluate;
    Share share = Share::kOthers;
  };
  using Item = std::variant<IpcItem, PortItem>;

  Inbox(const bridge::Bridge& bridge, InboxScheduler scheduler);

  void pump();
  bool handle(IpcItem& item, std::size_t& budget);
  bool handle(PortItem& item, std::size_t& budget);
  template <class Reading>
  void read_then_admit(std::size_t size, std::function<Reading()> read,
                       std::function<void(Reading)> admit);
  support::Result<bool> read_some(IpcItem& item, std::size_t& budget);

  const bridge::Bridge& bridge_;
  InboxScheduler scheduler_;
  std::deque<Item> queue_;
  // What each window has waiting, and whether a line said it lost some.
  struct Places {
    std::size_t items = 0;
    std::size_t units = 0;
    bool fit(std::size_t more_units) const {
      return items < kMaxQueuedItems && units + more_units <= kMaxQueuedUnits;
    }
  };
  struct Waiting {
    Places keyed;
    Places others;
    bool dropping = false;
    Places& of(Share share) { return share == Share::kKeyed ? keyed : others; }
  };
  // `waiting` is the window's entry of waiting_.
  bool admit_to_queue(Waiting& waiting, const std::string& window, Share share, std::size_t units);
  void left_queue(const std::string& window, Share share, std::size_t units);

  // One entry per window label, kept once made, so a command costs no allocation here.
  std::map<std::string, Waiting> waiting_;
  // What a body read goes through. Left unfilled, so only the pages reads reach take memory.
  std::unique_ptr<std::uint8_t[]> read_piece_;
  std::string keyed_ending_;  // how a port message with the run's key ends
  // The answers to commands with the run's key that find no place.
  std::string too_many_requests_text_;
  std::string too_many_messages_text_;
  Phase phase_ = Phase::kReady;
  bool release_due_ = false;  // large input was let go since the last release
};

}  // namespace host
