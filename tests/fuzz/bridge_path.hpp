// What the bridge does with a command once a carrier has parsed it, shared by the targets:
// admission, the answer as the page gets it on either carrier, and the wrong-key line, each
// checked so that a wrong output aborts like a crash and libFuzzer keeps the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/command.hpp"

namespace fuzz {

// The run's invoke key: a Z85 key like the ones the bridge makes. Seeds and dictionaries
// carry it so that inputs get past the key check.
inline constexpr std::string_view kRunKey = "nwWji:6]H#&O@^qywD5C";

// The one command this run grants, to every origin and web view: it answers with its own
// arguments, so whatever a page sends is written back out the way the code writes answers.
inline constexpr std::string_view kEchoCommand = "plugin:echo|echo";

// The page the message-port carrier's documents come from (the development page location).
inline constexpr std::string_view kDocumentAddress = "http://localhost:3001/desktop";

// Admits `request` as the bridge does, with the program's grants plus the echo command, and
// checks the answer it gets (if any) as an `ipc` reply and as a message-port script.
void admit_and_answer(protocol::CommandRequest request);

// Checks the wrong-key lines for a request with this name and key: with kRunKey as the run
// key, and, when the received key could itself be a run key, as a run with that key would log
// the same name sent without a key.
void check_wrong_key_lines(std::string_view cmd, std::string_view received_key);

// Checks what a parse failure sends to the page: over the message port, a console.error
// script; over the `ipc` scheme, a failure reply.
void check_console_error(std::string_view message);
void check_failure_reply(std::string_view message);

}  // namespace fuzz
