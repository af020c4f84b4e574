#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The permission catalogue (which permissions exist per command group) and the capability set
// (which grants are in force). This build grants nothing.
namespace catalogue {

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;

  bool operator==(const Permission&) const = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;

  bool operator==(const PermissionSet&) const = default;
};

struct PermissionGroup {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // ordered by name
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;

  bool operator==(const PermissionGroup&) const = default;
};

// Group name -> group, ordered by name.
using PermissionCatalogue = std::map<std::string, PermissionGroup>;

PermissionCatalogue build_permission_catalogue();

// "set_title" -> "allow-set-title" / "deny-set-title".
std::string allow_permission_name(std::string_view command);
std::string deny_permission_name(std::string_view command);

// Where a grant applies: pages served by the host itself, or remote pages whose URL matches.
struct ExecutionContext {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kLocal;
  std::string url_pattern;  // remote only
};

// One resolved grant or denial for a command.
struct ResolvedCommand {
  ExecutionContext context;
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web view labels
};

using ResolvedScope = nlohmann::json;

struct CapabilitySet {
  // Read by the program.
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  bool has_app_manifest = false;
  // Carried, not read by this build.
  std::map<std::string, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope> global_scopes;
};

CapabilitySet build_capability_set();

// The host's admission state: the catalogue kept whole plus the grants copied from the
// capability set. Admission reads the grants under `lock`.
struct AccessAuthority {
  // Carries the built-in catalogue, made from its static tables when first read: nothing in this
  // build reads it, and made up front its 328 permissions would hold over 100 KiB for the run.
  explicit AccessAuthority(CapabilitySet capabilities);
  AccessAuthority(PermissionCatalogue catalogue, CapabilitySet capabilities);

  // Read by the program.
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  bool has_app_manifest = false;
  mutable std::mutex lock;
  // Carried, not read by this build.
  const PermissionCatalogue& catalogue() const;

 private:
  mutable std::once_flag catalogue_made_;
  mutable PermissionCatalogue catalogue_;
};

}  // namespace catalogue
