/*
 * Follows messages from a Channel to the page and back through the fetch command. Small messages
 * are written straight into a runCallback script, while large ones are put in a ChannelDataStore
 * and the script asks for them by id. One index runs through both kinds, and destroying the
 * channel sends a closing message with the next index. The remaining tests cover how ids are
 * issued and how channel references are read.
 */
#include "bridge/channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using nlohmann::json;

// A JSON string whose text is exactly `length` bytes.
json json_of_length(std::size_t length) {
  // Two bytes go to the quotes and x needs no escaping, so 8191 gives 8189 letters. The length
  // must be at least 2.
  return std::string(length - 2, 'x');
}

struct Recorder {
  std::vector<std::string> scripts;
  // The returned function keeps a pointer to this recorder, so the recorder has to outlive the
  // channel. The tests declare it outside the channel's block for that reason.
  bridge::Channel::Evaluate evaluate() {
    return [this](std::string script) { scripts.push_back(std::move(script)); };
  }
};

TEST(Channel, InlinesSmallMessagesAndCountsThem) {
  bridge::ChannelDataStore store;
  Recorder page;
  {
    // The inner block ends the channel's life before the checks, because the end message is sent
    // only then. Four sends plus that message make five scripts.
    bridge::Channel channel(42, page.evaluate(), store);
    channel.send(json{{"a", 1}});
    channel.send_raw({1, 2});
    // 8191 bytes of JSON here and 1023 raw bytes below are the largest sizes still sent inline.
    channel.send(json_of_length(8191));
    channel.send_raw(protocol::RawBytes(1023, 9));
  }
  ASSERT_EQ(page.scripts.size(), 5u);
  EXPECT_EQ(page.scripts[0],
            R"(window.__HOST_INTERNALS__.runCallback(42, { message: {"a":1}, index: 0 }))");
  EXPECT_EQ(page.scripts[1],
            "window.__HOST_INTERNALS__.runCallback(42, { message: new Uint8Array([1,2]).buffer, "
            "index: 1 })");
  EXPECT_EQ(page.scripts[2], "window.__HOST_INTERNALS__.runCallback(42, { message: " +
                                 json_of_length(8191).dump() + ", index: 2 })");
  EXPECT_TRUE(page.scripts[3].starts_with(
      "window.__HOST_INTERNALS__.runCallback(42, { message: new Uint8Array([9,9,"));
  EXPECT_TRUE(page.scripts[3].ends_with("9,9]).buffer, index: 3 })"));
  EXPECT_EQ(page.scripts[4], "window.__HOST_INTERNALS__.runCallback(42, { end: true, index: 4 })");
  // A fresh store hands out 0 first, so finding nothing there shows that no message was stored.
  EXPECT_FALSE(store.take(0).has_value());
}

TEST(Channel, StoresLargeMessagesForTheFetchCommand) {
  bridge::ChannelDataStore store;
  Recorder page;
  // 8192 bytes of JSON and 1024 raw bytes are the smallest sizes that go through the store.
  const json large = json_of_length(8192);
  const protocol::RawBytes raw(1024, 7);
  {
    bridge::Channel channel(7, page.evaluate(), store);
    channel.send(large);
    channel.send_raw(raw);
  }
  ASSERT_EQ(page.scripts.size(), 3u);
  // The header holds the store's id and the message holds the channel's index. They agree here
  // only because both counts start at 0 and every message is stored.
  EXPECT_EQ(page.scripts[0],
            "window.__HOST_INTERNALS__.invoke(\"plugin:__HOST_CHANNEL__|fetch\", null, "
            "{\"headers\":{\"Host-Channel-Id\":\"0\"}}).then((response) => "
            "window.__HOST_INTERNALS__.runCallback(7, { message: response, index: 0 }))"
            ".catch(console.error)");
  EXPECT_NE(page.scripts[1].find("{\"headers\":{\"Host-Channel-Id\":\"1\"}}"), std::string::npos);
  EXPECT_NE(page.scripts[1].find("{ message: response, index: 1 }"), std::string::npos);
  EXPECT_EQ(page.scripts[2], "window.__HOST_INTERNALS__.runCallback(7, { end: true, index: 2 })");

  // Each entry is fetched once, with the body as it was sent.
  protocol::HeaderMap headers;
  // The header name matches in any case, and a leading plus sign is allowed in the id.
  headers.add("host-channel-id", "+1");
  EXPECT_EQ(bridge::fetch_channel_data(headers, store), protocol::Answer::ok_raw(raw));
  EXPECT_EQ(bridge::fetch_channel_data(headers, store), protocol::Answer::error("data not found"));
  // Entry 0 is taken after entry 1, so entries need not be fetched in the order they were stored.
  protocol::HeaderMap first;
  first.add("Host-Channel-Id", "0");
  EXPECT_EQ(bridge::fetch_channel_data(first, store), protocol::Answer::ok(large));
}

TEST(ChannelFetch, AnswersMissingHeaderAndNotFound) {
  bridge::ChannelDataStore store;
  struct Case {
    std::optional<std::string> header;
    std::string text;
  };
  // An id that cannot be read counts as missing: 4294967296 is one past the largest u32 and gets
  // the header text, while 4294967295 is a valid id that simply has no entry.
  for (const Case& c : {
           Case{std::nullopt, "missing channel id header"},
           Case{"", "missing channel id header"},
           Case{"x", "missing channel id header"},
           Case{"-1", "missing channel id header"},
           Case{"4294967296", "missing channel id header"},
           Case{"1\xC3\xA9", "missing channel id header"},
           Case{"5", "data not found"},
           Case{"4294967295", "data not found"},
       }) {
    protocol::HeaderMap headers;
    if (c.header) {
      headers.add("Host-Channel-Id", *c.header);
    }
    EXPECT_EQ(bridge::fetch_channel_data(headers, store), protocol::Answer::error(c.text))
        << c.header.value_or("<none>");
  }
}

TEST(ChannelDataStore, GivesDistinctIdsAcrossThreads) {
  bridge::ChannelDataStore store;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  // Sized before the threads start, so each thread appends to its own inner vector and the outer
  // one never changes under them.
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  {
    // A jthread joins when destroyed, so leaving this block waits for all the threads before the
    // ids are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          ids[t].push_back(store.store(protocol::RawBytes{static_cast<std::uint8_t>(t)}));
        }
      });
    }
  }
  std::set<std::uint32_t> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(std::ranges::is_sorted(ids[t]));
    for (const std::uint32_t id : ids[t]) {
      all.insert(id);
      // Each entry holds the number of the thread that stored it, so an id mixed up between
      // threads would return the wrong byte.
      EXPECT_EQ(store.take(id),
                protocol::AnswerBody(protocol::RawBytes{static_cast<std::uint8_t>(t)}));
    }
  }
  // The set drops duplicates. With 2000 distinct ids, a lowest of 0 and a highest of 1999, there
  // can be no gap either.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 0u);
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint32_t>(kThreads * kEach - 1));
}

TEST(ChannelReference, ReadsTheCallbackId) {
  EXPECT_EQ(bridge::parse_channel_reference("__CHANNEL__:17").value(), 17u);
  EXPECT_EQ(bridge::parse_channel_reference("__CHANNEL__:+4294967295").value(), 4294967295u);
  // The prefix is case-sensitive, nothing may follow the digits, and a bare number is no
  // reference. The error shows the value as JSON, so a string appears with its quotes.
  for (const json& value : {json("__CHANNEL__:"), json("__CHANNEL__:-1"), json("__CHANNEL__:1 "),
                            json("__channel__:1"), json("17"), json(17), json(nullptr)}) {
    const auto parsed = bridge::parse_channel_reference(value);
    ASSERT_FALSE(parsed.has_value()) << value.dump();
    EXPECT_EQ(parsed.error().message, "invalid channel value `" + value.dump() +
                                          "`, expected a string in the `__CHANNEL__:ID` format");
  }
}

}  // namespace
