#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/command.hpp"
#include "support/error.hpp"

namespace bridge {

// Messages at or above these sizes are fetched by the page instead of evaluated inline.
inline constexpr std::size_t kMaxInlineJson = 8192;
inline constexpr std::size_t kMaxInlineRaw = 1024;

// Large channel messages waiting for the page to fetch them, each at most once.
class ChannelDataStore {
 public:
  // The one store of the process.
  static ChannelDataStore& process();

  std::uint32_t store(protocol::AnswerBody body);
  std::optional<protocol::AnswerBody> take(std::uint32_t id);

 private:
  std::mutex lock_;
  std::map<std::uint32_t, protocol::AnswerBody> entries_;
  std::atomic<std::uint32_t> next_id_{0};
};

// The page callback a "__CHANNEL__:<id>" reference names. Fails with a text quoting the value.
support::Result<std::uint32_t> parse_channel_reference(const nlohmann::json& value);

// A stream of messages to one page callback. Sending is safe from any thread; the evaluate
// function must bring each script to the page in order.
class Channel {
 public:
  using Evaluate = std::function<void(std::string script)>;

  Channel(std::uint32_t callback_id, Evaluate evaluate,
          ChannelDataStore& store = ChannelDataStore::process());
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  // Tells the page the stream has ended.
  ~Channel();

  std::uint32_t id() const { return callback_id_; }
  void send(const nlohmann::json& message);
  void send_raw(protocol::RawBytes message);

 private:
  void send_body(protocol::AnswerBody body);

  std::uint32_t callback_id_;
  Evaluate evaluate_;
  ChannelDataStore& store_;
  std::atomic<std::uint32_t> counter_{0};
};

// The channel group's `fetch`: the stored message named by the Host-Channel-Id header.
protocol::Answer fetch_channel_data(const protocol::HeaderMap& headers, ChannelDataStore& store);

// Dispatches the channel group's commands; false for a command it does not have.
bool handle_channel_command(protocol::Invocation& invocation);

}  // namespace bridge
