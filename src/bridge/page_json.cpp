#include "bridge/page_json.hpp"

#include <array>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "protocol/texts.hpp"

namespace bridge {

bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) {
          return false;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) {
          --depth;
        }
        break;
      default:
        break;
    }
  }
  return true;
}

namespace {

using Json = nlohmann::json;

// The reader's message quotes the token it stopped in, which can be most of the text: the page
// gets the start of it.
constexpr std::size_t kReaderMessageBytes = 300;

std::string reader_message(std::string_view what) {
  if (what.size() <= kReaderMessageBytes) {
    return std::string(what);
  }
  return std::string(what.substr(0, kReaderMessageBytes)) + "...";
}

// Lets go of a tree from its last leaves up, so that nothing is allocated on the way: the
// library's own destructor flattens a container's children into a new vector first, which
// throws, in a destructor, when the tree is being let go because memory ran out.
void release_without_allocating(Json& root) {
  std::array<Json*, kMaxJsonDepth + 2> path{};  // the tree nests at most this deep
  std::size_t depth = 0;
  path[depth++] = &root;
  while (depth > 0) {
    Json& top = *path[depth - 1];
    if (!top.is_structured() || top.empty()) {
      --depth;
      continue;
    }
    Json& last = top.is_array() ? top.get_ref<Json::array_t&>().back()
                                : std::prev(top.get_ref<Json::object_t&>().end())->second;
    if (last.is_structured() && !last.empty() && depth < path.size()) {
      path[depth++] = &last;
    } else if (top.is_array()) {
      top.get_ref<Json::array_t&>().pop_back();
    } else {
      auto& members = top.get_ref<Json::object_t&>();
      members.erase(std::prev(members.end()));
    }
  }
}

// Takes the reader's events one by one and builds what was asked for, with a stack of the
// containers being built instead of recursion. Counts values and stops the reading past
// kMaxJsonValues.
class Builder final : public nlohmann::json_sax<Json> {
 public:
  Builder(JsonBuild build, const MemberBuilds& build_member)
      : build_(build), build_member_(build_member) {}
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder() override { release_without_allocating(root_); }

  Json take_result() { return std::move(root_); }
  const std::string& failure() const { return failure_; }

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool string(string_t& value) override {
    if (!counted()) return false;
    // Only a string that is kept is moved into the tree.
    if (where_to_put()) put(Json(std::move(value)));
    return true;
  }
  bool binary(binary_t&) override { return counted(); }

  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (!containers_.empty() && containers_.back() != nullptr) member_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& failure) override {
    failure_ = reader_message(failure.what());
    return false;
  }

 private:
  bool counted() {
    if (++values_ > kMaxJsonValues) {
      failure_ = protocol::json_too_many_values_text(kMaxJsonValues);
      return false;
    }
    return true;
  }

  // The container a value read now goes into: null when it is not kept.
  Json* where_to_put() {
    if (containers_.empty()) return build_ == JsonBuild::kNothing ? nullptr : &root_;
    Json* into = containers_.back();
    if (into != nullptr && containers_.size() == 1 && member_build() == MemberBuild::kSkip) {
      return nullptr;
    }
    return into;
  }

  // How the root member being read is built (kWhole unless only members are built).
  MemberBuild member_build() const {
    if (build_ != JsonBuild::kMembers) return MemberBuild::kWhole;
    return build_member_ ? build_member_(member_) : MemberBuild::kShape;
  }

  // Puts a value into the container being built (or as the root), and gives back where it is.
  Json* put(Json value) {
    if (containers_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *containers_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    Json& slot = container[member_];
    slot = std::move(value);
    return &slot;
  }

  bool scalar(Json value) {
    if (!counted()) return false;
    if (where_to_put()) put(std::move(value));
    return true;
  }

  bool open(Json::value_t type) {
    if (!counted()) return false;
    Json* into = where_to_put() ? put(Json(type)) : nullptr;
    // Of the members, only those kept whole are built, and only an object has members.
    if (build_ == JsonBuild::kMembers &&
        ((containers_.size() == 1 && member_build() != MemberBuild::kWhole) ||
         (containers_.empty() && type != Json::value_t::object))) {
      into = nullptr;
    }
    containers_.push_back(into);
    return true;
  }

  bool close() {
    containers_.pop_back();
    return true;
  }

  JsonBuild build_;
  const MemberBuilds& build_member_;
  Json root_;
  std::vector<Json*> containers_;  // null where nothing is built
  std::string member_;
  std::size_t values_ = 0;
  std::string failure_;
};

}  // namespace

support::Result<nlohmann::json> read_page_json(std::string_view text, JsonBuild build,
                                               const MemberBuilds& build_member) {
  // The library's reader keeps a stack of what is open and never recurses; the depth is looked at
  // first because writing out, copying or comparing a built value does.
  if (!json_depth_within(text, kMaxJsonDepth)) {
    return support::fail(protocol::json_too_deep_text(kMaxJsonDepth));
  }
  try {
    Builder builder(build, build_member);
    if (!Json::sax_parse(text, &builder)) {
      return support::fail(builder.failure());
    }
    return builder.take_result();
  } catch (const std::bad_alloc&) {
    return support::fail(std::string(protocol::kJsonOutOfMemoryText));
  }
}

}  // namespace bridge
