#include "records/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PermissionCatalogue, HasElevenGroupsAndTwoPermissionsPerCommand) {
  const auto catalogue = catalogue::build_permission_catalogue();
  std::vector<std::string> names;
  std::size_t permissions = 0;
  for (const auto& [name, group] : catalogue) {
    names.push_back(name);
    permissions += group.permissions.size();
    EXPECT_TRUE(group.permission_sets.empty()) << name;
    EXPECT_FALSE(group.global_scope_schema.has_value()) << name;
    ASSERT_TRUE(group.default_set.has_value()) << name;
    EXPECT_EQ(group.default_set->identifier, "default");
    EXPECT_EQ(group.default_set->description, "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                             "core:menu", "core:path", "core:resources",
                                             "core:tray", "core:webview", "core:window", "shell"}));
  EXPECT_EQ(permissions, 328u);

  struct Count {
    const char* group;
    std::size_t commands;
    std::size_t default_size;
  };
  for (const Count& c :
       {Count{"core", 0, 9}, Count{"core:app", 14, 7}, Count{"core:event", 4, 4},
        Count{"core:image", 5, 5}, Count{"core:menu", 22, 22}, Count{"core:path", 8, 8},
        Count{"core:resources", 1, 1}, Count{"core:tray", 11, 11}, Count{"core:webview", 18, 4},
        Count{"core:window", 76, 26}, Count{"shell", 5, 1}}) {
    const auto& group = catalogue.at(c.group);
    EXPECT_EQ(group.permissions.size(), 2 * c.commands) << c.group;
    EXPECT_EQ(group.default_set->permissions.size(), c.default_size) << c.group;
  }
}

TEST(PermissionCatalogue, EachPermissionAllowsOrDeniesExactlyItsOwnCommand) {
  std::size_t commands = 0;
  for (const auto& [name, group] : catalogue::build_permission_catalogue()) {
    for (const auto& [id, permission] : group.permissions) {
      EXPECT_EQ(id, permission.identifier);
      EXPECT_FALSE(permission.description || permission.allowed_scope || permission.denied_scope ||
                   permission.platforms || permission.version);
      const bool allows = id.starts_with("allow-");
      const auto& list = allows ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allows ? permission.denied_commands : permission.allowed_commands;
      ASSERT_EQ(list.size(), 1u) << id;
      EXPECT_TRUE(other.empty()) << id;
      EXPECT_EQ(id, allows ? catalogue::allow_permission_name(list[0])
                           : catalogue::deny_permission_name(list[0]));
      commands += allows ? 1 : 0;
    }
  }
  EXPECT_EQ(commands, 164u);
  EXPECT_EQ(catalogue::allow_permission_name("set_title"), "allow-set-title");
  EXPECT_EQ(catalogue::deny_permission_name("internal_toggle_maximize"),
            "deny-internal-toggle-maximize");
}

TEST(PermissionCatalogue, DefaultSetsKeepTheirOwnOrder) {
  const auto catalogue = catalogue::build_permission_catalogue();
  EXPECT_EQ(catalogue.at("shell").default_set->permissions, std::vector<std::string>{"allow-open"});
  const auto& core = catalogue.at("core").default_set->permissions;
  EXPECT_EQ(core.front(), "core:path:default");
  EXPECT_EQ(core.back(), "core:tray:default");
  const auto& app = catalogue.at("core:app").default_set->permissions;
  EXPECT_EQ(app, (std::vector<std::string>{"allow-version", "allow-name", "allow-host-version",
                                           "allow-identifier", "allow-bundle-type",
                                           "allow-register-listener", "allow-remove-listener"}));
  // Every default-set member of a group names one of that group's own permissions.
  for (const auto& [name, group] : catalogue) {
    if (name == "core") continue;
    for (const std::string& member : group.default_set->permissions) {
      EXPECT_TRUE(group.permissions.contains(member)) << name << ": " << member;
    }
  }
}

TEST(CapabilitySet, GrantsNothing) {
  const auto capabilities = catalogue::build_capability_set();
  EXPECT_TRUE(capabilities.allowed_commands.empty());
  EXPECT_TRUE(capabilities.denied_commands.empty());
  EXPECT_TRUE(capabilities.command_scopes.empty());
  EXPECT_TRUE(capabilities.global_scopes.empty());
  EXPECT_FALSE(capabilities.has_app_manifest);
}

}  // namespace
