#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/backend.hpp"
#include "protocol/response.hpp"

// The engine's side of the carriers: its scheme requests and its port messages.
namespace testing_support {

// What the engine was asked for by fake requests and messages, by the names the test gave them;
// one log serves many of them.
struct EngineLog {
  std::map<std::string, int> bodies_opened;
  std::map<std::string, std::size_t> bytes_read;
  std::map<std::string, int> texts_taken;
  std::map<std::string, int> texts_let_go;  // the engine's value released
  std::map<std::string, int> endings_read;
};

// A body made as it is read, so a large one is never held: `prefix`, then 'a' repeated, then
// `suffix`, `size` bytes in all.
struct FakeBody {
  std::size_t size = 0;
  std::string prefix;
  std::string suffix;

  static FakeBody of(std::string text) {
    const std::size_t size = text.size();
    return FakeBody{size, std::move(text), {}};
  }
};

// A scheme request whose response, or failure, goes to `answered`.
class FakeSchemeRequest final : public host::SchemeRequest {
 public:
  struct Answer {
    std::optional<protocol::Response> response;  // none: failed with no response
  };
  using Answered = std::function<void(Answer)>;

  // What the engine is asked is counted in `log`, when given, under `name`.
  FakeSchemeRequest(host::SchemeHead head, FakeBody body, Answered answered,
                    EngineLog* log = nullptr, std::string name = {})
      : SchemeRequest(std::move(head)),
        body_(std::move(body)),
        answered_(std::move(answered)),
        log_(log),
        name_(std::move(name)) {}

  bool open_body() override {
    if (log_) ++log_->bodies_opened[name_];
    return body_.size > 0;
  }
  support::Result<std::size_t> read_body(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min(into.size(), body_.size - offset_);
    const std::size_t suffix_start = body_.size - body_.suffix.size();
    for (std::size_t i = 0; i < count; ++i, ++offset_) {
      into[i] = offset_ < body_.prefix.size() ? body_.prefix[offset_]
                : offset_ >= suffix_start     ? body_.suffix[offset_ - suffix_start]
                                              : 'a';
    }
    if (log_) log_->bytes_read[name_] += count;
    return count;
  }
  void respond(protocol::Response response) override { answered_(Answer{std::move(response)}); }
  void fail() override { answered_(Answer{}); }

 private:
  FakeBody body_;
  std::size_t offset_ = 0;
  Answered answered_;
  EngineLog* log_;
  std::string name_;
};

// A port message whose text is at hand, shared with any other message of the same text, as a
// page posting the same text again would.
class FakePortMessage final : public host::PortMessage {
 public:
  explicit FakePortMessage(std::string text)
      : FakePortMessage(std::make_shared<const std::string>(std::move(text))) {}
  // What the engine is asked is counted in `log`, when given, under `name`.
  explicit FakePortMessage(std::shared_ptr<const std::string> text, EngineLog* log = nullptr,
                           std::string name = {})
      : text_(std::move(text)),
        units_(text_->size()),
        utf8_bytes_(text_->size()),
        log_(log),
        name_(std::move(name)) {}
  ~FakePortMessage() override {
    if (log_) ++log_->texts_let_go[name_];
  }
  FakePortMessage(const FakePortMessage&) = delete;
  FakePortMessage& operator=(const FakePortMessage&) = delete;

  // How long the engine says the text is, in UTF-16 units and as UTF-8 (0: the text's size),
  // when that is not the ASCII text's own size.
  void set_lengths(std::size_t units, std::size_t utf8_bytes) {
    units_ = units;
    utf8_bytes_ = utf8_bytes ? utf8_bytes : text_->size();
  }

  std::size_t length() const override { return units_; }
  bool ends_with(std::string_view ending) const override { return text_->ends_with(ending); }
  std::string ending(std::size_t units) const override {
    if (log_) ++log_->endings_read[name_];
    return text_->substr(text_->size() - std::min(units, text_->size()));
  }
  std::expected<host::HeldText, NoText> take_text(std::size_t max_bytes) override {
    if (log_) ++log_->texts_taken[name_];
    if (utf8_bytes_ > max_bytes) return std::unexpected(NoText::kTooLong);
    return host::HeldText{text_, *text_};
  }

 private:
  std::shared_ptr<const std::string> text_;
  std::size_t units_;
  std::size_t utf8_bytes_;
  EngineLog* log_;
  std::string name_;
};

}  // namespace testing_support
