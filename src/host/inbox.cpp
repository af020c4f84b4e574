#include "host/inbox.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "host/loop_fault.hpp"
#include "host/main_thread.hpp"
#include "protocol/command.hpp"
#include "protocol/texts.hpp"

namespace host {
namespace {

// Answers on the main thread, whichever thread the reply comes from; a request nobody answers
// is failed once the last holder of its replier lets go: the engine keeps an unfinished request,
// body included, for as long as the page lives, so leaving it pending would let a page pin any
// amount of memory.
std::function<void(bridge::IpcReply)> replier(std::shared_ptr<IpcCarrier> carrier) {
  struct Pending {
    std::shared_ptr<IpcCarrier> carrier;
    std::atomic<bool> answered = false;
    ~Pending() {
      if (!answered) {
        post_to_main_thread([carrier = carrier] { carrier->fail_unanswered(); });
      }
    }
  };
  auto pending = std::make_shared<Pending>(std::move(carrier));
  return [pending](bridge::IpcReply reply) {
    if (pending->answered.exchange(true)) {
      return;
    }
    post_to_main_thread([carrier = pending->carrier, reply = std::move(reply)]() mutable {
      carrier->answer(std::move(reply));
    });
  };
}

// Answer scripts run on the main thread, whichever thread makes them.
std::function<void(std::string)> on_main_thread(std::function<void(std::string)> evaluate) {
  auto shared = std::make_shared<const std::function<void(std::string)>>(std::move(evaluate));
  return [shared](std::string script) {
    post_to_main_thread([shared, script = std::move(script)] { (*shared)(script); });
  };
}

void run_off_main_thread(std::function<void()> work, std::function<void()> done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    std::exception_ptr fault;
    try {
      work();
    } catch (...) {
      fault = std::current_exception();
    }
    if (fault) {
      post_to_main_thread([fault] { guarded([fault] { std::rethrow_exception(fault); }); });
    } else {
      post_to_main_thread(std::move(done));
    }
  }).detach();
}

}  // namespace

InboxScheduler main_loop_scheduler() {
  return {.later = post_to_next_turn, .off_main_thread = run_off_main_thread};
}

std::shared_ptr<Inbox> Inbox::create(const bridge::Bridge& bridge, InboxScheduler scheduler) {
  return std::shared_ptr<Inbox>(new Inbox(bridge, std::move(scheduler)));
}

Inbox::Inbox(const bridge::Bridge& bridge, InboxScheduler scheduler)
    : bridge_(bridge), scheduler_(std::move(scheduler)) {}

void Inbox::on_ipc_request(IpcArrival arrival, std::unique_ptr<IpcCarrier> carrier) {
  bridge::Bridge::IpcStart start = bridge_.start_ipc_request(
      arrival.method, arrival.uri, std::move(arrival.headers), arrival.labels);
  if (auto* reply = std::get_if<bridge::IpcReply>(&start)) {
    carrier->answer(std::move(*reply));
    return;
  }
  // A head comes back only for a known web view.
  const bool body_open = carrier->open_body();
  queue_.emplace_back(IpcItem{
      .carrier = std::move(carrier),
      .head = std::get<bridge::CommandHead>(std::move(start)),
      .labels = *arrival.labels,
      .body = {},
      .body_open = body_open,
  });
  pump();
}

void Inbox::on_port_message(std::unique_ptr<PortText> text, std::string address,
                            protocol::WebviewLabels labels,
                            std::function<void(std::string)> evaluate) {
  queue_.emplace_back(PortItem{
      .text = std::move(text),
      .address = std::move(address),
      .labels = std::move(labels),
      .evaluate = on_main_thread(std::move(evaluate)),
  });
  pump();
}

// Handles queued input until this turn's share of body reading is used or a parse runs on a
// worker; then carries on in a later turn, after giving memory back if large input went.
void Inbox::pump() {
  if (parsing_ || resume_pending_ || release_pending_) {
    return;
  }
  bool handled = true;
  // Large input handled in this turn shares one release; input after a parse that ended with
  // large input waits for its release.
  if (!release_due_) {
    std::size_t budget = kBodyBytesPerTurn;
    while (handled && !queue_.empty() && !parsing_) {
      handled = std::visit([&](auto& item) { return handle(item, budget); }, queue_.front());
    }
    if (parsing_) {
      return;  // the parse pumps again when it is done
    }
  }
  if (release_due_) {
    release_due_ = false;
    release_pending_ = true;
    scheduler_.later([weak = weak_from_this()] {
      if (const std::shared_ptr<Inbox> self = weak.lock()) {
        self->release_pending_ = false;
        if (self->scheduler_.release_memory) {
          self->scheduler_.release_memory();
        }
        self->pump();
      }
    });
    return;
  }
  if (!handled) {
    resume_pending_ = true;
    scheduler_.later([weak = weak_from_this()] {
      if (const std::shared_ptr<Inbox> self = weak.lock()) {
        self->resume_pending_ = false;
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
  release_due_ = release_due_ || job->body.size() >= kReleaseMemoryBytes;
  if (!complete) {
    job->body = {};  // what was read goes before the answer is made
    bridge_.admit_ipc_command(std::unexpected(complete.error()), job->labels,
                              replier(job->carrier));
    return true;
  }
  const bool json = job->head.body_kind == bridge::CommandHead::BodyKind::kJson;
  read_then_admit<support::Result<protocol::CommandRequest>>(
      json ? job->body.size() : 0,
      [job] { return bridge::complete_command(std::move(job->head), std::move(job->body)); },
      [this, job](support::Result<protocol::CommandRequest> command) {
        bridge_.admit_ipc_command(std::move(command), job->labels, replier(job->carrier));
      });
  return true;
}

bool Inbox::handle(PortItem& item, std::size_t&) {
  auto job = std::make_shared<PortItem>(std::move(item));
  queue_.pop_front();
  const auto admit = [this, job](bridge::Bridge::FallbackReading reading) {
    bridge_.admit_fallback_message(std::move(reading), job->address, job->labels,
                                   std::move(job->evaluate));
  };
  release_due_ = release_due_ || job->text->longer_than(kReleaseMemoryBytes - 1);
  // A text longer than the limit in UTF-16 units is longer in UTF-8 bytes too.
  if (job->text->longer_than(protocol::kMaxCommandBytes)) {
    job->text.reset();  // the engine's value goes before the answer is made
    admit(support::fail(std::string(protocol::kMessageTooLargeText)));
    return true;
  }
  auto text = std::make_shared<std::optional<HeldText>>(job->text->take_text());
  job->text.reset();
  if (!*text) {
    return true;
  }
  read_then_admit<bridge::Bridge::FallbackReading>(
      (*text)->text.size(),
      [text] {
        auto reading = bridge::Bridge::read_fallback_message((*text)->text);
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
  parsing_ = true;
  auto reading = std::make_shared<Reading>();
  scheduler_.off_main_thread([reading, read = std::move(read)] { *reading = read(); },
                             [self = shared_from_this(), reading, admit = std::move(admit)] {
                               admit(std::move(*reading));
                               self->parsing_ = false;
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
    // One byte past the limit is enough to know the body is over it.
    const std::size_t room = protocol::kMaxCommandBytes + 1 - item.body.size();
    const std::size_t wanted = std::min(budget, room);
    const std::size_t before = item.body.size();
    item.body.resize(before + wanted);
    support::Result<std::size_t> read =
        item.carrier->read_body(std::span(item.body.data() + before, wanted));
    const std::size_t got = read ? std::min(*read, wanted) : 0;
    item.body.resize(before + got);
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
