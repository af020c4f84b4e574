#include "host/recovery.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "support/ascii.hpp"

namespace host {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

milliseconds next_delay(milliseconds delay) {
  return delay.count() == 0 ? LoadRecovery::kFirstDelay
                            : std::min(delay * 2, LoadRecovery::kLongestDelay);
}

// Longer than any date and than any delay worth reading (the longest wait is a minute).
constexpr std::size_t kMaxRetryAfterBytes = 64;
// Delta-seconds past this are all "longer than any wait": no overflow on many digits.
constexpr long long kDeltaSecondsCap = 1'000'000'000;

constexpr std::array<std::string_view, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads an HTTP-date from the front, piece by piece; every piece fails on anything else.
class DateReader {
 public:
  explicit DateReader(std::string_view text) : rest_(text) {}

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  // Exactly `count` digits.
  std::optional<int> digits(std::size_t count) {
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = rest_[i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    rest_.remove_prefix(count);
    return value;
  }
  // Which of `names` comes next, as its index (no name begins another of its list).
  template <std::size_t N>
  std::optional<int> name(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
      if (literal(names[i])) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

struct DateParts {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// "08:49:37"
bool read_time(DateReader& reader, DateParts& parts) {
  const auto hour = reader.digits(2);
  if (!hour || !reader.literal(":")) return false;
  const auto minute = reader.digits(2);
  if (!minute || !reader.literal(":")) return false;
  const auto second = reader.digits(2);
  if (!second) return false;
  parts.hour = *hour;
  parts.minute = *minute;
  parts.second = *second;
  return *hour <= 23 && *minute <= 59 && *second <= 60;  // 60: a leap second
}

// "Sun, 06 Nov 1994 08:49:37 GMT", the form senders use.
std::optional<DateParts> read_fixed_date(std::string_view text) {
  DateReader reader(text);
  DateParts parts;
  if (!reader.name(kDayNames) || !reader.literal(", ")) return std::nullopt;
  const auto day = reader.digits(2);
  if (!day || !reader.literal(" ")) return std::nullopt;
  const auto month = reader.name(kMonthNames);
  if (!month || !reader.literal(" ")) return std::nullopt;
  const auto year = reader.digits(4);
  if (!year || !reader.literal(" ") || !read_time(reader, parts)) return std::nullopt;
  if (!reader.literal(" GMT") || !reader.done()) return std::nullopt;
  parts.year = *year;
  parts.month = *month + 1;
  parts.day = *day;
  return parts;
}

// "Sunday, 06-Nov-94 08:49:37 GMT", an obsolete form: a two-digit year more than 50 years
// ahead of `this_year` is the last such year in the past.
std::optional<DateParts> read_two_digit_year_date(std::string_view text, int this_year) {
  DateReader reader(text);
  DateParts parts;
  if (!reader.name(kLongDayNames) || !reader.literal(", ")) return std::nullopt;
  const auto day = reader.digits(2);
  if (!day || !reader.literal("-")) return std::nullopt;
  const auto month = reader.name(kMonthNames);
  if (!month || !reader.literal("-")) return std::nullopt;
  const auto year = reader.digits(2);
  if (!year || !reader.literal(" ") || !read_time(reader, parts)) return std::nullopt;
  if (!reader.literal(" GMT") || !reader.done()) return std::nullopt;
  parts.year = this_year / 100 * 100 + *year;
  if (parts.year > this_year + 50) parts.year -= 100;
  parts.month = *month + 1;
  parts.day = *day;
  return parts;
}

// "Sun Nov  6 08:49:37 1994", the C library's form, also obsolete.
std::optional<DateParts> read_asctime_date(std::string_view text) {
  DateReader reader(text);
  DateParts parts;
  if (!reader.name(kDayNames) || !reader.literal(" ")) return std::nullopt;
  const auto month = reader.name(kMonthNames);
  if (!month || !reader.literal(" ")) return std::nullopt;
  std::optional<int> day = reader.literal(" ") ? reader.digits(1) : reader.digits(2);
  if (!day || !reader.literal(" ") || !read_time(reader, parts)) return std::nullopt;
  const auto year = reader.literal(" ") ? reader.digits(4) : std::nullopt;
  if (!year || !reader.done()) return std::nullopt;
  parts.year = *year;
  parts.month = *month + 1;
  parts.day = *day;
  return parts;
}

std::optional<std::chrono::sys_seconds> http_date(std::string_view text,
                                                  std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(now)};
  std::optional<DateParts> parts = read_fixed_date(text);
  if (!parts) parts = read_two_digit_year_date(text, static_cast<int>(today.year()));
  if (!parts) parts = read_asctime_date(text);
  if (!parts) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{parts->year},
                                         std::chrono::month{static_cast<unsigned>(parts->month)},
                                         std::chrono::day{static_cast<unsigned>(parts->day)}};
  if (!date.ok()) return std::nullopt;  // the 30th of February, say
  return std::chrono::sys_days{date} + std::chrono::hours{parts->hour} +
         std::chrono::minutes{parts->minute} + seconds{parts->second};
}

}  // namespace

std::optional<std::chrono::seconds> retry_after_delay(std::string_view value,
                                                      std::chrono::system_clock::time_point now) {
  if (value.size() > kMaxRetryAfterBytes) return std::nullopt;
  value = support::ascii::trim_http_whitespace(value);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    long long delta = 0;
    for (const char c : value) delta = std::min(delta * 10 + (c - '0'), kDeltaSecondsCap);
    return seconds{delta};
  }
  const auto date = http_date(value, now);
  if (!date) return std::nullopt;
  // Counted in seconds: the clock's own unit overflows a few centuries on. A date is a whole
  // second, so the delay from part way through a second is rounded up to the next one.
  return std::max(*date - std::chrono::floor<seconds>(now), seconds{0});
}

bool status_is_retried(unsigned status) {
  return status == 502 || status == 503 || status == 504;
}

milliseconds LoadRecovery::ReloadBackOff::after_end(Clock::time_point now) {
  const bool again_soon = last_reload && now - *last_reload < kCalm;
  delay = again_soon ? next_delay(delay) : milliseconds{0};
  last_reload = now + delay;
  return delay;
}

std::chrono::milliseconds LoadRecovery::process_ended(Clock::time_point now) {
  return web_process_.after_end(now);
}

std::optional<LoadRecovery::Retry> LoadRecovery::load_failed(const FailedLoad& load,
                                                             const support::Url& last_page) {
  switch (load.kind) {
    case LoadFailure::kNetwork:
    case LoadFailure::kInternal: {
      auto again = retry(load.address, load.method, last_page, std::nullopt);
      waits_for_network_ = again.has_value();
      return again;
    }
    case LoadFailure::kCancelled:
      // Another load took its place: what waits, waits on.
      return std::nullopt;
    case LoadFailure::kCertificate:
    case LoadFailure::kPolicy:
    case LoadFailure::kOther:
      break;
  }
  stop();
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> LoadRecovery::network_process_ended(Clock::time_point now,
                                                                             bool page_shown) {
  if (!page_shown) return std::nullopt;
  return network_process_.after_end(now);
}

std::optional<LoadRecovery::Retry> LoadRecovery::document_committed(
    std::string_view address, const DocumentResponse& response, const support::Url& last_page,
    std::chrono::system_clock::time_point now) {
  if (!status_is_retried(response.status)) {
    stop();
    return std::nullopt;
  }
  auto again = retry(
      address, response.method, last_page,
      response.retry_after.empty() ? std::nullopt : retry_after_delay(response.retry_after, now));
  waits_for_network_ = false;
  return again;
}

std::optional<LoadRecovery::Retry> LoadRecovery::retry(std::string_view address,
                                                       std::string_view method,
                                                       const support::Url& last_page,
                                                       std::optional<seconds> asked_delay) {
  const auto failed = support::Url::parse(address);
  // A foreign site the page went to is that site's business.
  if (!failed || !failed->same_origin(location_)) {
    stop();
    return std::nullopt;
  }
  retry_delay_ = retrying_ ? next_delay(retry_delay_) : kFirstDelay;
  retrying_ = true;
  // The service's own wait, within the back-off's bounds; the back-off counts on by attempts.
  const milliseconds delay =
      asked_delay ? std::clamp<milliseconds>(*asked_delay, kFirstDelay, kLongestDelay)
                  : retry_delay_;
  if (method == "GET") return Retry{.address = *failed, .delay = delay};
  // Anything else (a form's POST, or a method the engine did not say) could act twice: the
  // page's last document of its own takes its place.
  return Retry{.address = last_page.same_origin(location_) ? last_page : location_,
               .delay = delay,
               .in_place_of_failed = true};
}

void LoadRecovery::stop() {
  retrying_ = false;
  waits_for_network_ = false;
  retry_delay_ = milliseconds{0};
}

}  // namespace host
