/*
 * Checks that host events become log lines that parse as JSON, one event to a line, even when file
 * names hold bytes that are not UTF-8. The same raw names go through the line formatter alone and
 * then through a real log file, and both results must match one expected list. The last two tests
 * cover a failing write and a path that cannot be opened.
 */
#include "host/event_log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "host/events.hpp"

namespace {

using nlohmann::json;

// File names that are not UTF-8 ("café" in Latin-1, two bytes no UTF-8 text holds) reach the
// payload as raw bytes.
const std::vector<std::string> kNotUtf8Paths = {"/tmp/caf\xE9.txt", "/tmp/\xFF\xFE", "/tmp/ok"};
// Each invalid byte becomes one U+FFFD: \xE9 gives one, \xFF\xFE gives two, and the plain name
// passes unchanged.
const json kShownPaths = json::parse(R"(["/tmp/caf\ufffd.txt", "/tmp/\ufffd\ufffd", "/tmp/ok"])");

TEST(HostEvents, ALogLineWithInvalidUtf8StaysOneValidJsonLine) {
  const std::string line =
      host::events::to_log_line(host::events::drag_dropped("main", kNotUtf8Paths, {1, 2}));
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  const json parsed = json::parse(line);
  EXPECT_EQ(parsed["event"], "host://drag-drop");
  EXPECT_EQ(parsed["payload"]["paths"], kShownPaths);
}

TEST(EventLog, WritesOneJsonLinePerEventEvenForNamesThatAreNotUtf8) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array.
  char folder[] = "/tmp/tessaline-event-log-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/events.jsonl";
  {
    auto log = host::event_log_at(path);
    ASSERT_TRUE(log.has_value());
    (*log)(host::events::drag_entered("main", kNotUtf8Paths, {1, 2}));
    (*log)(host::events::drag_left("main"));
  }
  std::ifstream file(path);
  std::vector<json> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["payload"]["paths"], kShownPaths);
  EXPECT_EQ(lines[1]["event"], "host://drag-leave");
  // rmdir removes only an empty folder, so the file goes first.
  std::remove(path.c_str());
  rmdir(folder);
}

TEST(EventLog, AWriteThatFailsThrowsNamingTheFileAndTheReason) {
  // On Linux this device opens normally and fails at the write.
  auto log = host::event_log_at("/dev/full");
  ASSERT_TRUE(log.has_value());
  try {
    (*log)(host::events::drag_left("main"));
    FAIL() << "a write to a full device went unnoticed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "the event log /dev/full could not be written: No space left on device");
  }
}

TEST(EventLog, AFileThatCannotBeOpenedGivesNoLog) {
  EXPECT_FALSE(host::event_log_at("/nonexistent-folder/events.jsonl").has_value());
}

}  // namespace
