#include "bridge/script_list.hpp"

#include <gtest/gtest.h>

#include "bridge/page_scripts.hpp"
#include "host/app.hpp"

namespace {

namespace scripts = bridge::page_scripts;

TEST(FillTemplate, WritesEveryValueAsAJsonLiteral) {
  bridge::TemplateValues values;
  values.window_label = "ma\"in\\</script>";
  values.invoke_key = "k";
  EXPECT_EQ(bridge::fill_template("a(__TEMPLATE_window_label__, __TEMPLATE_pattern__);", values),
            R"(a("ma\"in\\</script>", {"pattern":"brownfield"});)");
  EXPECT_EQ(bridge::fill_template("__TEMPLATE_path_sep____TEMPLATE_path_delimiter__", values),
            R"("/"":")");
  EXPECT_EQ(bridge::fill_template("no tokens", values), "no tokens");
}

TEST(ScriptList, HasTheBridgeThenTheGroupsThenTheApiInOrder) {
  const protocol::GroupRegistry groups({
      protocol::CommandGroup{.name = "shell", .page_script = shell::page_scripts::kLinkHandler},
      protocol::CommandGroup{.name = "path", .page_script = scripts::kPath},
      protocol::CommandGroup{.name = "app"},
      protocol::CommandGroup{.name = "window", .page_script = scripts::kWindowDrag},
  });
  bridge::ScriptListInput input;
  input.values.invoke_key = "0123456789abcdefghij";
  input.values.window_label = "main";
  input.values.webview_label = "main";
  input.groups = &groups;
  input.api_scripts =
      std::vector<std::string_view>{scripts::kGlobalApi, shell::page_scripts::kShellApi};

  const auto list = bridge::build_script_list(input);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], scripts::kMessagePort);
  EXPECT_EQ(list[1], bridge::fill_template(scripts::kBridgeObject, input.values));
  EXPECT_EQ(list[2], bridge::fill_template(scripts::kTransport, input.values));
  EXPECT_EQ(list[3], bridge::fill_template(scripts::kMetadata, input.values));
  EXPECT_EQ(list[4], bridge::fill_template(scripts::kCore, input.values));
  EXPECT_EQ(list[5], "(function () { " +
                         bridge::fill_template(shell::page_scripts::kLinkHandler, input.values) +
                         " })();");
  EXPECT_EQ(list[6],
            "(function () { " + bridge::fill_template(scripts::kPath, input.values) + " })();");
  EXPECT_EQ(list[7], "(function () { " + bridge::fill_template(scripts::kWindowDrag, input.values) +
                         " })();");
  EXPECT_EQ(list[8], scripts::kGlobalApi);
  EXPECT_EQ(list[9], shell::page_scripts::kShellApi);

  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].find("__TEMPLATE_"), std::string::npos) << "script " << i;
    // The key lives only in the transport script's closure.
    EXPECT_EQ(list[i].find("0123456789abcdefghij") != std::string::npos, i == 2) << "script " << i;
  }
  EXPECT_NE(list[3].find("\"main\""), std::string::npos);
  EXPECT_NE(list[6].find("\"/\""), std::string::npos);

  input.with_global_api = false;
  EXPECT_EQ(bridge::build_script_list(input).size(), 8u);
}

TEST(ScriptList, TheRunsGroupsGiveTheirScriptsInRegistrationOrder) {
  auto app = host::App::create(host::Builder::with_defaults(), context::build_context()).value();
  bridge::ScriptListInput input;
  input.groups = &app.groups();
  const auto list = bridge::build_script_list(input);
  // path, event, window and webview have page scripts; app, resources, image, menu do not.
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[5],
            "(function () { " + bridge::fill_template(scripts::kPath, input.values) + " })();");
  EXPECT_EQ(list[8], "(function () { " +
                         bridge::fill_template(scripts::kWebviewPrint, input.values) + " })();");
}

}  // namespace
