/*
 * Checks how page scripts are filled in, described and put in order for a page. The expected lists
 * are made from the embedded scripts themselves: text_of finds one by name, fill_template puts the
 * values in, and in_group_scope adds the function wrapper that group scripts get. The manifest
 * test pins the properties those helpers rely on, and the list tests then compare
 * build_script_list's result position by position, once with a hand-made registry and once with
 * the groups of a created app.
 */
#include "bridge/script_list.hpp"

#include <gtest/gtest.h>

#include "bridge/page_scripts.hpp"
#include "bridge/template_names.hpp"
#include "host/app.hpp"

namespace {

// An unknown name fails the test and gives an empty view, so the caller's comparison still runs.
// ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
// function that returns one.
std::string_view text_of(std::string_view name) {
  for (const bridge::PageScript& script : bridge::kPageScripts) {
    if (script.name == name) {
      return script.text;
    }
  }
  ADD_FAILURE() << "no page script " << name;
  return {};
}

// The wrapper is spelled out here instead of taken from kGroupScopeBefore and kGroupScopeAfter;
// the manifest test checks that those constants hold the same text. The function keeps a script's
// own declarations out of the page's global scope.
std::string in_group_scope(std::string_view name, const bridge::TemplateValues& values) {
  return "(function () { " + bridge::fill_template(text_of(name), values) + " })();";
}

TEST(FillTemplate, WritesEveryValueAsAJsonLiteral) {
  bridge::TemplateValues values;
  // The label holds a quote and a backslash, which JSON must escape, and a closing tag whose
  // characters stay as they are. The pattern is not set here, so its object in the result comes
  // from the default.
  values.window_label = "ma\"in\\</script>";
  values.invoke_key = "k";
  EXPECT_EQ(bridge::fill_template("a(__TEMPLATE_window_label__, __TEMPLATE_pattern__);", values),
            R"(a("ma\"in\\</script>", {"pattern":"brownfield"});)");
  // Two tokens with nothing between them meet in four underscores: the first two close path_sep
  // and the other two open path_delimiter. Each gives its own quoted literal, "/" and ":".
  EXPECT_EQ(bridge::fill_template("__TEMPLATE_path_sep____TEMPLATE_path_delimiter__", values),
            R"("/"":")");
  EXPECT_EQ(bridge::fill_template("no tokens", values), "no tokens");
  // Every listed name has a value, so no token of the embedded scripts survives.
  for (std::string_view name : bridge::kTemplateNames) {
    const std::string token = "__TEMPLATE_" + std::string(name) + "__";
    EXPECT_EQ(bridge::fill_template(token, values).find("__TEMPLATE_"), std::string::npos) << name;
  }
}

TEST(PageScripts, TheManifestGivesEachScriptItsPlaceOwnerAndTreatment) {
  // The expected manifest row for one script; an empty group means the script belongs to no
  // command group.
  struct Case {
    std::string_view name;
    std::string_view group;
    bool templated;
    bool wrapped;
    bool global_api;
  };
  // The rows are in manifest order, so moving a script there means moving its row here. In this
  // table the wrapped scripts are exactly those with a group.
  const Case cases[] = {
      {"message_port", "", false, false, false},
      {"bridge_object", "", true, false, false},
      {"transport", "", true, false, false},
      {"metadata", "", true, false, false},
      {"bridge_core", "", true, false, false},
      {"link_handler", "shell", true, true, false},
      {"path_constants", "path", true, true, false},
      {"event_listeners", "event", true, true, false},
      {"window_drag", "window", true, true, false},
      {"webview_print", "webview", true, true, false},
      // The global page API first, then the shell module.
      {"global_api", "", false, false, true},
      {"shell_api", "", false, false, true},
  };
  // This must stop the test on a mismatch, because the loop indexes both arrays by the same
  // number.
  ASSERT_EQ(bridge::kPageScripts.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const bridge::PageScript& script = bridge::kPageScripts[i];
    EXPECT_EQ(script.name, cases[i].name) << i;
    EXPECT_EQ(script.group, cases[i].group) << script.name;
    EXPECT_EQ(script.templated, cases[i].templated) << script.name;
    EXPECT_EQ(script.wrapped, cases[i].wrapped) << script.name;
    EXPECT_EQ(script.global_api, cases[i].global_api) << script.name;
    EXPECT_FALSE(script.text.empty()) << script.name;
    // A script that is not filled in carries no token.
    EXPECT_TRUE(script.templated || script.text.find("__TEMPLATE_") == std::string_view::npos)
        << script.name;
  }
  EXPECT_EQ(bridge::kGroupScopeBefore, "(function () { ");
  EXPECT_EQ(bridge::kGroupScopeAfter, " })();");
}

TEST(ScriptList, HasTheBridgeThenTheGroupsThenTheApiInOrder) {
  // The app group is registered but owns no page script, so it must add nothing and leave no gap.
  const protocol::GroupRegistry groups({
      protocol::CommandGroup{.name = "shell"},
      protocol::CommandGroup{.name = "path"},
      protocol::CommandGroup{.name = "app"},
      protocol::CommandGroup{.name = "window"},
  });
  // The input holds a pointer to the registry, which therefore has to outlive each
  // build_script_list call.
  bridge::ScriptListInput input;
  input.values.invoke_key = "0123456789abcdefghij";
  input.values.window_label = "main";
  input.values.webview_label = "main";
  input.groups = &groups;

  const auto list = bridge::build_script_list(input);
  // Five bridge scripts, three from the groups and two for the global API make ten. Stopping here
  // on a wrong size keeps the indexing below in range.
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], text_of("message_port"));
  EXPECT_EQ(list[1], bridge::fill_template(text_of("bridge_object"), input.values));
  EXPECT_EQ(list[2], bridge::fill_template(text_of("transport"), input.values));
  EXPECT_EQ(list[3], bridge::fill_template(text_of("metadata"), input.values));
  EXPECT_EQ(list[4], bridge::fill_template(text_of("bridge_core"), input.values));
  EXPECT_EQ(list[5], in_group_scope("link_handler", input.values));
  EXPECT_EQ(list[6], in_group_scope("path_constants", input.values));
  EXPECT_EQ(list[7], in_group_scope("window_drag", input.values));
  EXPECT_EQ(list[8], text_of("global_api"));
  EXPECT_EQ(list[9], text_of("shell_api"));

  for (std::size_t i = 0; i < list.size(); ++i) {
    // Looks for leftover tokens in the finished text, including the scripts that are passed on
    // without being filled in.
    EXPECT_EQ(list[i].find("__TEMPLATE_"), std::string::npos) << "script " << i;
    // The key lives only in the transport script's closure.
    EXPECT_EQ(list[i].find("0123456789abcdefghij") != std::string::npos, i == 2) << "script " << i;
  }
  // The metadata script must carry the labels, and the path script the separator, as quoted
  // literals.
  EXPECT_NE(list[3].find("\"main\""), std::string::npos);
  EXPECT_NE(list[6].find("\"/\""), std::string::npos);

  // Without the global API the last two scripts go: 10 - 2 = 8.
  input.with_global_api = false;
  EXPECT_EQ(bridge::build_script_list(input).size(), 8u);
}

TEST(ScriptList, OnlyTheRunsRegisteredGroupsGiveTheirScripts) {
  // The app is kept in a variable because the input points into its group registry.
  auto app = host::App::create(host::Builder(), context::build_context()).value();
  bridge::ScriptListInput input;
  input.groups = &app.groups();
  const auto list = bridge::build_script_list(input);
  // path, event, window and webview have page scripts; app, resources, image, menu do not;
  // the shell group is not registered here, so its link handler stays out.
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list[5], in_group_scope("path_constants", input.values));
  EXPECT_EQ(list[6], in_group_scope("event_listeners", input.values));
  EXPECT_EQ(list[7], in_group_scope("window_drag", input.values));
  EXPECT_EQ(list[8], in_group_scope("webview_print", input.values));
  EXPECT_EQ(list[9], text_of("global_api"));
  EXPECT_EQ(list[10], text_of("shell_api"));
}

}  // namespace
