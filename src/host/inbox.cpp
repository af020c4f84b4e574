#include "host/inbox.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "bridge/callback_script.hpp"
#include "bridge/port_message.hpp"
#include "host/loop_fault.hpp"
#include "protocol/command.hpp"
#include "protocol/texts.hpp"
#include "support/diagnostics.hpp"

namespace host {
namespace {

// The reply side of one `ipc` request. It answers on the main thread, whichever thread the reply
// comes from, at most once; a request nobody answered is failed when the last holder lets go:
// the engine keeps an unfinished request, body included, for as long as the page lives, so
// leaving it pending would let a page pin any amount of memory.
class PendingReply {
 public:
  PendingReply(std::shared_ptr<SchemeRequest> request, TaskPoster to_main_thread)
      : request_(std::move(request)), to_main_thread_(std::move(to_main_thread)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    if (!answered_.exchange(true)) {
      to_main_thread_([request = std::move(request_)] { request->fail(); });
    }
  }

  void answer(protocol::Response reply) {
    if (answered_.exchange(true)) {
      return;
    }
    to_main_thread_([request = request_, reply = std::move(reply)]() mutable {
      request->respond(std::move(reply));
    });
  }

 private:
  std::shared_ptr<SchemeRequest> request_;
  TaskPoster to_main_thread_;
  std::atomic<bool> answered_ = false;
};

std::function<void(protocol::Response)> replier(std::shared_ptr<SchemeRequest> request,
                                                const TaskPoster& to_main_thread) {
  auto pending = std::make_shared<PendingReply>(std::move(request), to_main_thread);
  return [pending](protocol::Response reply) { pending->answer(std::move(reply)); };
}

// Answer scripts run on the main thread, whichever thread makes them.
std::function<void(std::string)> on_main_thread(std::function<void(std::string)> evaluate,
                                                TaskPoster to_main_thread) {
  auto shared = std::make_shared<const std::function<void(std::string)>>(std::move(evaluate));
  return [shared, to_main_thread = std::move(to_main_thread)](std::string script) {
    to_main_thread([shared, script = std::move(script)] { (*shared)(script); });
  };
}

}  // namespace

InboxScheduler main_loop_scheduler(Backend& backend) {
  TaskPoster to_main_thread = backend.main_thread_poster();
  return {
      .to_main_thread = to_main_thread,
      .later = [&backend](Task task) { backend.post_to_next_turn(std::move(task)); },
      .off_main_thread =
          [to_main_thread](Task work, Task done) {
            std::thread([to_main_thread, work = std::move(work), done = std::move(done)]() mutable {
              std::exception_ptr fault;
              try {
                work();
              } catch (...) {
                fault = std::current_exception();
              }
              // What the work held (an engine request among it) goes before `done` is posted,
              // so its last holder, and the one that finalises it, is the main thread.
              work = nullptr;
              if (fault) {
                to_main_thread([fault] { guarded([fault] { std::rethrow_exception(fault); }); });
              } else {
                to_main_thread(std::move(done));
              }
            }).detach();
          },
      .release_memory = [&backend] { backend.release_memory(); },
  };
}

std::shared_ptr<Inbox> Inbox::create(const bridge::Bridge& bridge, InboxScheduler scheduler) {
  return std::shared_ptr<Inbox>(new Inbox(bridge, std::move(scheduler)));
}

Inbox::Inbox(const bridge::Bridge& bridge, InboxScheduler scheduler)
    : bridge_(bridge),
      scheduler_(std::move(scheduler)),
      read_piece_(std::make_unique_for_overwrite<std::uint8_t[]>(kBodyReadPieceBytes)),
      keyed_ending_(bridge::keyed_message_ending(bridge.admission_rules().invoke_key)),
      too_many_requests_text_(protocol::too_many_requests_text(kMaxQueuedItems)),
      too_many_messages_text_(protocol::too_many_messages_text(kMaxQueuedItems, kMaxQueuedUnits)) {}

void Inbox::on_ipc_request(std::unique_ptr<SchemeRequest> request,
                           const protocol::WebviewLabels* labels) {
  SchemeHead& head = request->head;
  if (head.oversized) {
    protocol::Response reply = bridge::failure_reply(protocol::kHeadTooLargeText);
    reply.status = kHeadTooLargeStatus;
    request->respond(std::move(reply));
    return;
  }
  bridge::Bridge::IpcStart start =
      bridge_.start_ipc_request(head.method, head.uri, std::move(head.headers), labels);
  if (auto* reply = std::get_if<protocol::Response>(&start)) {
    request->respond(std::move(*reply));
    return;
  }
  // A head comes back only for a known web view. A request with the run's key has a share of
  // its own: a keyless frame's flood cannot crowd the page's own commands out.
  auto& command_head = std::get<bridge::CommandHead>(start);
  const Share share = bridge::invoke_keys_equal(command_head.command.invoke_key,
                                                bridge_.admission_rules().invoke_key)
                          ? Share::kKeyed
                          : Share::kOthers;
  if (!admit_to_queue(waiting_[labels->window], labels->window, share, 0)) {
    // The page's own command is answered, so its promise settles and the transport keeps the
    // scheme; a keyless one is let go as a wrong key's would be.
    if (share == Share::kKeyed) {
      request->respond(bridge::failure_reply(too_many_requests_text_));
    } else {
      request->fail();
    }
    return;
  }
  const bool body_open = request->open_body();
  queue_.emplace_back(IpcItem{
      .request = std::move(request),
      .head = std::move(command_head),
      .labels = *labels,
      .body = {},
      .body_open = body_open,
      .share = share,
  });
  pump();
}

void Inbox::on_port_message(std::unique_ptr<PortMessage> message,
                            std::shared_ptr<const bridge::CommittedDocument> document,
                            protocol::WebviewLabels labels,
                            std::function<void(std::string)> evaluate) {
  const std::size_t units = message->length();
  // A text longer than the limit in UTF-16 units is longer in UTF-8 bytes too: the engine's
  // value goes at once, and only its refusal waits for its turn.
  const bool too_long = units > protocol::kMaxCommandBytes;
  const std::size_t queued_units = too_long ? 0 : units;
  // Whose a port message is shows only once its text is read; when the others' places are
  // taken, its ending tells whether it may have one of the places kept for the run's key.
  Waiting& waiting = waiting_[labels.window];
  Share share = Share::kOthers;
  if (!waiting.others.fit(queued_units) && message->ends_with(keyed_ending_)) {
    share = Share::kKeyed;
  }
  if (!admit_to_queue(waiting, labels.window, share, queued_units)) {
    // The page's own command is answered at once from its ids at the text's end, the rest of
    // the text never read; a keyless one is let go as a wrong key's would be.
    if (share == Share::kKeyed) {
      const std::optional<bridge::CallbackIds> ids = bridge::keyed_message_callbacks(
          message->ending(bridge::kCallbackIdsUnits + keyed_ending_.size()), keyed_ending_);
      message.reset();
      if (ids) {
        evaluate(bridge::document_script(
            ids->document_token,
            bridge::answer_script(protocol::Answer::error(too_many_messages_text_), ids->success,
                                  ids->error)));
      }
    }
    return;
  }
  if (too_long) message.reset();
  queue_.emplace_back(PortItem{
      .message = std::move(message),
      .units = units,
      .document = std::move(document),
      .labels = std::move(labels),
      .evaluate = on_main_thread(std::move(evaluate), scheduler_.to_main_thread),
      .share = share,
  });
  pump();
}

bool Inbox::admit_to_queue(Waiting& waiting, const std::string& window, Share share,
                           std::size_t units) {
  Places& places = waiting.of(share);
  if (places.fit(units)) {
    ++places.items;
    places.units += units;
    return true;
  }
  if (!waiting.dropping) {
    waiting.dropping = true;
    bridge_.admission_rules().log_line(support::diagnostic_line(
        "the window \"" + shown_fault_text(window) +
        "\" sent more than the inbox holds; what it sends is dropped until it has caught up"));
  }
  return false;
}

void Inbox::left_queue(const std::string& window, Share share, std::size_t units) {
  const auto found = waiting_.find(window);
  if (found == waiting_.end()) return;
  Waiting& waiting = found->second;
  Places& places = waiting.of(share);
  places.items -= std::min(places.items, std::size_t{1});
  places.units -= std::min(places.units, units);
  // Caught up to half: a new flood gets a line of its own.
  const auto half_empty = [](const Places& counted) {
    return counted.items <= kMaxQueuedItems / 2 && counted.units <= kMaxQueuedUnits / 2;
  };
  if (half_empty(waiting.keyed) && half_empty(waiting.others)) {
    waiting.dropping = false;
  }
}

void Inbox::forget_window(const std::string& window) {
  std::erase_if(queue_, [&](Item& item) {
    return std::visit(
        [&](auto& queued) {
          if (queued.labels.window != window) return false;
          if constexpr (std::is_same_v<std::decay_t<decltype(queued)>, IpcItem>) {
            queued.request->fail();
          }
          return true;
        },
        item);
  });
  waiting_.erase(window);
}

// Handles queued input until this turn's share of body reading is used or a parse runs on a
// worker; then carries on in a later turn, after giving memory back if large input went.
void Inbox::pump() {
  if (phase_ != Phase::kReady) {
    return;
  }
  bool handled = true;
  // Large input handled in this turn shares one release; input after a parse that ended with
  // large input waits for its release.
  if (!release_due_) {
    std::size_t budget = kBodyBytesPerTurn;
    while (handled && !queue_.empty() && phase_ == Phase::kReady) {
      handled = std::visit([&](auto& item) { return handle(item, budget); }, queue_.front());
    }
    if (phase_ == Phase::kParsing) {
      return;  // the parse pumps again when it is done
    }
  }
  if (release_due_) {
    release_due_ = false;
    phase_ = Phase::kAwaitingRelease;
    scheduler_.later([weak = weak_from_this()] {
      if (const std::shared_ptr<Inbox> self = weak.lock()) {
        self->phase_ = Phase::kReady;
        if (self->scheduler_.release_memory) {
          self->scheduler_.release_memory();
        }
        self->pump();
      }
    });
    return;
  }
  if (!handled) {
    phase_ = Phase::kAwaitingTurn;
    scheduler_.later([weak = weak_from_this()] {
      if (const std::shared_ptr<Inbox> self = weak.lock()) {
        self->phase_ = Phase::kReady;
        self->pump();
      }
    });
  }
}

// False while the body is still being read; otherwise the item has left the queue.
bool Inbox::handle(IpcItem& item, std::size_t& budget) {
  support::Result<bool> complete = read_some(item, budget);
  if (complete && !*complete) {
    return false;
  }
  auto job = std::make_shared<IpcItem>(std::move(item));
  queue_.pop_front();
  left_queue(job->labels.window, job->share, 0);
  release_due_ = release_due_ || job->body.size() >= kReleaseMemoryBytes;
  if (!complete) {
    job->body = {};  // what was read goes before the answer is made
    bridge_.admit_ipc_command(std::unexpected(complete.error()), job->labels,
                              replier(job->request, scheduler_.to_main_thread));
    return true;
  }
  const bool json = job->head.body_kind == bridge::CommandHead::BodyKind::kJson;
  read_then_admit<support::Result<bridge::JudgedCommand>>(
      json ? job->body.size() : 0,
      [this, job] {
        return bridge_.complete_ipc_command(std::move(job->head), std::move(job->body),
                                            job->labels);
      },
      [this, job](support::Result<bridge::JudgedCommand> command) {
        bridge_.admit_ipc_command(std::move(command), job->labels,
                                  replier(job->request, scheduler_.to_main_thread));
      });
  return true;
}

bool Inbox::handle(PortItem& item, std::size_t& budget) {
  if (budget == 0) {
    return false;
  }
  auto job = std::make_shared<PortItem>(std::move(item));
  queue_.pop_front();
  const bool too_long = job->units > protocol::kMaxCommandBytes;
  left_queue(job->labels.window, job->share, too_long ? 0 : job->units);
  const auto admit = [this, job](bridge::Bridge::PortReading reading) {
    bridge_.admit_port_message(std::move(reading), *job->document, job->labels,
                               std::move(job->evaluate));
  };
  release_due_ = release_due_ || job->units >= kReleaseMemoryBytes;
  budget -= std::min(budget, kPortMessageCost);
  if (too_long) {
    admit(support::fail(std::string(protocol::kMessageTooLargeText)));
    return true;
  }
  std::expected<HeldText, PortMessage::NoText> taken =
      job->message->take_text(protocol::kMaxCommandBytes);
  job->message.reset();
  if (!taken) {
    if (taken.error() == PortMessage::NoText::kTooLong) {
      admit(support::fail(std::string(protocol::kMessageTooLargeText)));
    }
    return true;
  }
  auto text = std::make_shared<std::optional<HeldText>>(std::move(*taken));
  budget -= std::min(budget, (*text)->text.size());
  read_then_admit<bridge::Bridge::PortReading>(
      (*text)->text.size(),
      [this, text, job] {
        auto reading = bridge_.read_port_message((*text)->text, *job->document, job->labels);
        text->reset();  // the text goes as soon as it is read
        return reading;
      },
      admit);
  return true;
}

// Reads a command's input with `read` (safe on any thread), then admits it with `admit` on the
// main thread. Input longer than kInlineParseBytes is read on a worker while the inbox waits.
template <class Reading>
void Inbox::read_then_admit(std::size_t size, std::function<Reading()> read,
                            std::function<void(Reading)> admit) {
  if (size <= kInlineParseBytes) {
    admit(read());
    return;
  }
  phase_ = Phase::kParsing;
  auto reading = std::make_shared<Reading>();
  scheduler_.off_main_thread([reading, read = std::move(read)] { *reading = read(); },
                             [self = shared_from_this(), reading, admit = std::move(admit)] {
                               admit(std::move(*reading));
                               self->phase_ = Phase::kReady;
                               self->pump();
                             });
}

// True when the body is complete; fails on a read error or a body over the limit, whose rest is
// then never read.
support::Result<bool> Inbox::read_some(IpcItem& item, std::size_t& budget) {
  while (item.body_open) {
    if (budget == 0) {
      return false;
    }
    // One byte past the limit is enough to know the body is over it. The read goes through a
    // piece of fixed size, so a small body costs no large buffer.
    const std::size_t room = protocol::kMaxCommandBytes + 1 - item.body.size();
    const std::size_t wanted = std::min({budget, room, kBodyReadPieceBytes});
    support::Result<std::size_t> read =
        item.request->read_body(std::span(read_piece_.get(), wanted));
    const std::size_t got = read ? std::min(*read, wanted) : 0;
    item.body.insert(item.body.end(), read_piece_.get(), read_piece_.get() + got);
    if (!read) {
      return std::unexpected(std::move(read.error()));
    }
    if (got == 0) {
      item.body_open = false;
      break;
    }
    budget -= got;
    if (item.body.size() > protocol::kMaxCommandBytes) {
      return support::fail(std::string(protocol::kBodyTooLargeText));
    }
  }
  return true;
}

}  // namespace host
