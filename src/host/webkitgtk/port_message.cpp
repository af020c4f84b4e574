#include "host/webkitgtk/port_message.hpp"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "support/glib_handle.hpp"
#include "support/utf8.hpp"

namespace host::webkitgtk {
namespace {

using support::GObjectPtr;

// How many UTF-16 units of a long port message are copied at a time: a piece's UTF-8 form is at
// most three times as many bytes.
constexpr guint kTextPieceUnits = 1U << 20;

bool is_high_surrogate(double unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// A port message, which stays the engine's own string until its turn comes. It lives in the UI
// process's own script context, out of the page's reach, so its methods are the built-in ones.
class EnginePortMessage final : public PortMessage {
 public:
  // The length is asked of the engine once, through the script engine's C interface: asked of
  // the value, the string is boxed in its context and a wrapper made for the number, nine times
  // the cost.
  EnginePortMessage(WebKitJavascriptResult* result, JSCValue* text)
      : text_(support::retain(text)), units_(length_of(result, text)) {}

  std::size_t length() const override { return units_; }

  bool ends_with(std::string_view suffix) const override {
    // An ASCII ending is as many units as bytes: only that many units are copied.
    return text_ && units_ >= suffix.size() && ending(suffix.size()) == suffix;
  }

  std::string ending(std::size_t units) const override {
    if (!text_) return {};
    const std::size_t start = units_ - std::min(units, units_);
    GObjectPtr<JSCValue> tail{jsc_value_object_invoke_method(
        text_.get(), "substring", G_TYPE_UINT, static_cast<guint>(start), G_TYPE_UINT,
        static_cast<guint>(units_), G_TYPE_NONE)};
    if (!tail || !jsc_value_is_string(tail.get())) return {};
    std::unique_ptr<char, decltype(&g_free)> copy{jsc_value_to_string(tail.get()), g_free};
    return copy ? std::string(copy.get()) : std::string();
  }

  std::expected<HeldText, NoText> take_text(std::size_t max_bytes) override {
    GObjectPtr<JSCValue> text = std::move(text_);
    if (!text) return std::unexpected(NoText::kUnavailable);
    const std::size_t units = units_;
    if (units > max_bytes) return std::unexpected(NoText::kTooLong);
    // Each unit is at most three bytes: such a text is within the limit whatever it holds.
    if (units <= max_bytes / 3) {
      GBytes* bytes = jsc_value_to_string_as_bytes(text.get());
      if (bytes == nullptr) return std::unexpected(NoText::kUnavailable);
      std::shared_ptr<const void> owner(bytes, g_bytes_unref);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      if (!whole_copy(std::string_view(data, size), units)) {
        return std::unexpected(NoText::kUnavailable);
      }
      return HeldText{.owner = std::move(owner), .text = std::string_view(data, size)};
    }
    // Counted first, in the script context the text lives in, so a text over the limit is
    // refused without any copy of it.
    if (utf8_bytes_over(text.get(), max_bytes)) return std::unexpected(NoText::kTooLong);
    return take_in_pieces(text.get(), units, max_bytes);
  }

 private:
  static double number_of(JSCValue* value) {
    GObjectPtr<JSCValue> held{value};
    return held && jsc_value_is_number(held.get()) ? jsc_value_to_double(held.get()) : 0;
  }
  static std::size_t length_of(WebKitJavascriptResult* result, JSCValue* text) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context = webkit_javascript_result_get_global_context(result);
    JSValueRef value = webkit_javascript_result_get_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context != nullptr && value != nullptr && JSValueIsString(context, value)) {
      // A string's own contents, shared, not copied.
      JSStringRef string = JSValueToStringCopy(context, value, nullptr);
      if (string != nullptr) {
        const std::size_t units = JSStringGetLength(string);
        JSStringRelease(string);
        return units;
      }
    }
    const double units = number_of(jsc_value_object_get_property(text, "length"));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
  }

  // Whether the text's UTF-8 form is longer than `max_bytes`, counted unit by unit up to the
  // first byte past it (an unpaired surrogate becomes U+FFFD, three bytes, as the copy makes it).
  // A failing count says no, and the copy decides.
  static bool utf8_bytes_over(JSCValue* text, std::size_t max_bytes) {
    static constexpr const char* kCounter = R"((function (text, limit) {
      let bytes = 0;
      for (let i = 0; i < text.length && bytes <= limit; i += 1) {
        const unit = text.charCodeAt(i);
        if (unit < 0x80) bytes += 1;
        else if (unit < 0x800) bytes += 2;
        else if (unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
          bytes += 4;
          i += 1;
        } else bytes += 3;
      }
      return bytes > limit;
    }))";
    JSCContext* context = jsc_value_get_context(text);
    GObjectPtr<JSCValue> counter{jsc_context_evaluate(context, kCounter, -1)};
    GObjectPtr<JSCValue> over;
    if (counter && jsc_value_is_function(counter.get())) {
      over.reset(jsc_value_function_call(counter.get(), JSC_TYPE_VALUE, text, G_TYPE_DOUBLE,
                                         static_cast<double>(max_bytes), G_TYPE_NONE));
    }
    jsc_context_clear_exception(context);
    return over && jsc_value_is_boolean(over.get()) && jsc_value_to_boolean(over.get());
  }

  // Whether the engine's UTF-8 form holds every unit of the text: its conversion stops at an
  // unpaired surrogate, which has no UTF-8 form, and gives what came before it (measured on
  // 2.50). Such a text is not valid text, so it is no message at all; read up to there, a
  // prefix would pass for one.
  static bool whole_copy(std::string_view utf8, std::size_t units) {
    return support::utf16_length_of(utf8) == units;
  }

  // Copies the text piece by piece, never splitting a surrogate pair, and stops once the copy is
  // over the limit.
  static std::expected<HeldText, NoText> take_in_pieces(JSCValue* text, std::size_t units,
                                                        std::size_t max_bytes) {
    auto copy = std::make_shared<std::string>();
    copy->reserve(max_bytes);
    for (std::size_t start = 0; start < units;) {
      auto end = static_cast<guint>(std::min(units, start + kTextPieceUnits));
      if (end < units && is_high_surrogate(number_of(jsc_value_object_invoke_method(
                             text, "charCodeAt", G_TYPE_UINT, end - 1, G_TYPE_NONE)))) {
        --end;
      }
      GObjectPtr<JSCValue> piece{jsc_value_object_invoke_method(text, "substring", G_TYPE_UINT,
                                                                static_cast<guint>(start),
                                                                G_TYPE_UINT, end, G_TYPE_NONE)};
      GBytes* bytes = piece ? jsc_value_to_string_as_bytes(piece.get()) : nullptr;
      if (bytes == nullptr) return std::unexpected(NoText::kUnavailable);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      const bool whole = whole_copy(std::string_view(data, size), end - start);
      const bool fits = copy->size() + size <= max_bytes;
      if (whole && fits) copy->append(data, size);
      g_bytes_unref(bytes);
      if (!whole) return std::unexpected(NoText::kUnavailable);
      if (!fits) return std::unexpected(NoText::kTooLong);
      start = end;
    }
    const std::string_view view = *copy;
    return HeldText{.owner = std::move(copy), .text = view};
  }

  GObjectPtr<JSCValue> text_;
  std::size_t units_;
};

}  // namespace

std::unique_ptr<PortMessage> port_message_of(WebKitJavascriptResult* result, JSCValue* text) {
  return std::make_unique<EnginePortMessage>(result, text);
}

}  // namespace host::webkitgtk
