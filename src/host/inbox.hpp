#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/bridge.hpp"
#include "protocol/http_fields.hpp"
#include "protocol/labels.hpp"
#include "support/error.hpp"

namespace host {

// How much of the request bodies is read in one turn of the main loop: the body is in memory,
// so this bounds how long one turn takes, not how long a read waits.
inline constexpr std::size_t kBodyBytesPerTurn = std::size_t{1} << 20;
// JSON longer than this is parsed off the main thread: the reader takes tens of milliseconds
// per MiB, and the window must not stop for it.
inline constexpr std::size_t kInlineParseBytes = std::size_t{64} << 10;
// Once input at least this large has been let go, the process gives memory back: the engine
// frees a message's script value only when its script heap is collected, and the C allocator
// keeps freed blocks this size, so a page sending large input would otherwise leave the process
// holding as much as it sent. Smaller input is left to the collector and allocator as usual.
inline constexpr std::size_t kReleaseMemoryBytes = std::size_t{1} << 20;

// An `ipc` request as the backend holds it until it is answered. Called on the main thread only.
class IpcCarrier {
 public:
  virtual ~IpcCarrier() = default;
  // Starts reading the body; false when the request has none. Called only for a request whose
  // body is read, before `read_body`.
  virtual bool open_body() = 0;
  // Fills the front of `into` with the next bytes of the body; 0 at its end.
  virtual support::Result<std::size_t> read_body(std::span<std::uint8_t> into) = 0;
  virtual void answer(bridge::IpcReply reply) = 0;
  // Ends the request with no reply, as a dropped connection would.
  virtual void fail_unanswered() = 0;
};

// What arrived with an `ipc` request, before its body.
struct IpcArrival {
  std::string method;
  std::string uri;
  protocol::HeaderMap headers;
  const protocol::WebviewLabels* labels = nullptr;  // null when the web view is unknown
};

// UTF-8 text in a buffer the backend made, valid while `owner` is held: it is not copied again.
struct HeldText {
  std::shared_ptr<const void> owner;
  std::string_view text;
};

// A message-port text as the engine holds it: copied only when its turn comes.
class PortText {
 public:
  virtual ~PortText() = default;
  // Whether the text has more than `units` UTF-16 code units, known without copying it.
  virtual bool longer_than(std::size_t units) const = 0;
  // The text as UTF-8; nothing when the engine cannot give it.
  virtual std::optional<HeldText> take_text() = 0;
};

// How the inbox waits: on the main loop and a worker thread in the program, by hand in tests.
struct InboxScheduler {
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

InboxScheduler main_loop_scheduler();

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
  static std::shared_ptr<Inbox> create(const bridge::Bridge& bridge,
                                       InboxScheduler scheduler = main_loop_scheduler());
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  const bridge::Bridge& bridge() const { return bridge_; }

  void on_ipc_request(IpcArrival arrival, std::unique_ptr<IpcCarrier> carrier);
  // `address` is the posting document's, taken when the message arrived; `evaluate` runs an
  // answer script in the page, on the main thread.
  void on_port_message(std::unique_ptr<PortText> text, std::string address,
                       protocol::WebviewLabels labels, std::function<void(std::string)> evaluate);

 private:
  struct IpcItem {
    std::shared_ptr<IpcCarrier> carrier;
    bridge::CommandHead head;
    protocol::WebviewLabels labels;
    protocol::RawBytes body;
    bool body_open = false;  // more of the body is to be read
  };
  struct PortItem {
    std::unique_ptr<PortText> text;
    std::string address;
    protocol::WebviewLabels labels;
    std::function<void(std::string)> evaluate;
  };
  using Item = std::variant<IpcItem, PortItem>;

  Inbox(const bridge::Bridge& bridge, InboxScheduler scheduler);

  void pump();
  bool handle(IpcItem& item, std::size_t& budget);
  bool handle(PortItem& item, std::size_t& budget);
  template <class Reading>
  void read_then_admit(std::size_t size, std::function<Reading()> read,
                       std::function<void(Reading)> admit);
  static support::Result<bool> read_some(IpcItem& item, std::size_t& budget);

  const bridge::Bridge& bridge_;
  InboxScheduler scheduler_;
  std::deque<Item> queue_;
  bool parsing_ = false;
  bool resume_pending_ = false;
  bool release_due_ = false;      // large input was let go since the last release
  bool release_pending_ = false;  // a release waits for its turn; nothing is handled before it
};

}  // namespace host
