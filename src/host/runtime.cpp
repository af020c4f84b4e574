#include "host/runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/event_log.hpp"
#include "host/loop_fault.hpp"
#include "host/main_thread.hpp"
#include "host/page_location.hpp"
#include "host/web_policy.hpp"
#include "protocol/names.hpp"
#include "support/private_files.hpp"

namespace host {
namespace {

constexpr const char* kNotPrivateWarning = "Tessaline: website data is not private: ";
constexpr const char* kCookieFile = "cookies.sqlite";

// A folder that cannot be made private is said so, and the program still starts: the usual
// causes are a file system without modes, where they would protect nothing, or a folder
// another account made, which the engine cannot write either. Refusing to start would lock
// the user out of the service and keep nobody else out.
void warn_not_private(const support::Error& error) {
  std::fprintf(stderr, "%s%s\n", kNotPrivateWarning, error.message.c_str());
  std::fflush(stderr);
}

// Tests of the camera and microphone grant need devices that a virtual display lacks.
bool wants_mock_capture_devices() {
  return settings::is_development_build() && std::getenv("TESSALINE_MOCK_CAPTURE_DEVICES");
}

}  // namespace

Runtime::Runtime(App& app, Backend& backend, RunOptions options)
    : app_(app), backend_(backend), options_(options) {}

Runtime::~Runtime() = default;

support::Result<int> Runtime::run() {
  const context::Context& context = app_.context();
  if (auto started =
          backend_.start(ProgramIdentity{.program_name = context.settings.identity.identifier,
                                         .application_name = context.package.name,
                                         .data_folder = context.package.crate_name});
      !started) {
    return std::unexpected(started.error());
  }
  if (options_.automation) {
    const support::SemanticVersion& version = context.package.version;
    backend_.allow_automation(AutomationIdentity{.application_name = context.package.name,
                                                 .major = version.major,
                                                 .minor = version.minor,
                                                 .patch = version.patch});
  }

  auto bridge = bridge::Bridge::create(context, app_.groups(),
                                       base_location(context.settings.build, current_build_kind()));
  if (!bridge) return std::unexpected(bridge.error());
  bridge_ = std::move(*bridge);

  menu_ = backend_.native_menu(
      menu::default_menu(context.package, context.settings.bundle, context.package.name));
  if (auto log = event_log_from_environment()) host_.add_observer(std::move(*log));

  keep_website_data_private();
  backend_.refuse_downloads();
  backend_.register_scheme(protocol::kAssetScheme, [this](const SchemeRequest& request) {
    return answer_asset_request(request);
  });
  backend_.on_quit_request([this] { quit(); });

  // A fault stops the loop; it may be reported on another thread, the loop ends on this one.
  clear_loop_fault();
  set_loop_fault_handler([this] { post_to_main_thread([this] { end_loop(); }); });
  loop_running_ = true;
  backend_.run_loop([this] { create_windows(); });
  loop_running_ = false;
  set_loop_fault_handler(nullptr);

  // After a fault too: the exit steps run as after any end of the loop.
  const int status = host_.finish(app_);
  windows_.clear();
  auto outcome = loop_outcome(status);
  if (outcome && setup_failure_) {
    return std::unexpected(*setup_failure_);
  }
  return outcome;
}

// The engine's data and cache folders hold the session cookies, storage and the signed-in
// pages: only the user may open them. Done before the engine creates them with its own modes.
// Cookies are kept beside the storage, so a signed-in page stays signed in across restarts.
void Runtime::keep_website_data_private() {
  const std::vector<std::string> folders = backend_.website_data_folders();
  for (const std::string& folder : folders) {
    if (auto made = support::make_private_folder(folder); !made) warn_not_private(made.error());
  }
  if (folders.empty()) return;
  const std::string cookies = (std::filesystem::path(folders.front()) / kCookieFile).string();
  if (auto made = support::make_private_file(cookies); !made) warn_not_private(made.error());
  backend_.keep_cookies(cookies);
}

void Runtime::create_windows() {
  for (const settings::WindowConfig& config : app_.context().settings.app.windows) {
    if (!config.create) continue;
    if (auto created = create_window(config); !created) {
      setup_failure_ = setup_failure(created.error());
      quit();
      return;
    }
  }
  host_.ready();
}

support::Result<void> Runtime::create_window(const settings::WindowConfig& config) {
  const context::Context& context = app_.context();
  auto location = resolve_page_location(context.settings.build, current_build_kind(), config.url);
  if (!location) return std::unexpected(location.error());
  if (auto registered = host_.register_window(config.label); !registered) return registered;
  locations_.insert_or_assign(config.label, *location);
  auto window = backend_.create_window(
      WindowRequest{
          .config = config,
          .location = std::move(*location),
          .menu = *menu_,
          .bridge = *bridge_,
          .icon = context.default_window_icon,
          .mock_capture_devices = wants_mock_capture_devices(),
          .controlled_by_automation = options_.automation,
      },
      *this);
  if (!window) return std::unexpected(window.error());
  windows_.insert_or_assign(config.label, std::move(*window));
  host_.window_created(config.label);
  return {};
}

void Runtime::menu_item(BackendWindow& window, menu::ItemKind kind) {
  using enum menu::ItemKind;
  switch (kind) {
    case kCopy:
      return window.edit(EditCommand::kCopy);
    case kCut:
      return window.edit(EditCommand::kCut);
    case kPaste:
      return window.edit(EditCommand::kPaste);
    case kSelectAll:
      return window.edit(EditCommand::kSelectAll);
    case kUndo:
      return window.edit(EditCommand::kUndo);
    case kRedo:
      return window.edit(EditCommand::kRedo);
    case kMinimize:
      return window.minimize();
    case kMaximize:
      return window.toggle_maximized();
    case kFullScreen:
      return window.toggle_fullscreen();
    case kCloseWindow:
      // As the close button does: through the close request.
      return window.request_close();
    case kQuit:
      return quit();
    case kAbout:
      return window.show_about(menu_->about);
    case kSeparator:
    case kHide:
    case kHideOthers:
    case kShowAll:
    case kServices:
    case kBringAllToFront:
      return;
  }
}

void Runtime::close_requested(BackendWindow& window, const std::string& label) {
  if (host_.close_requested(label) == WindowHost::CloseAction::kClose) window.destroy();
}

void Runtime::window_destroyed(const std::string& label) {
  if (host_.destroyed(label) == WindowHost::AfterDestroy::kEndLoop) end_loop();
}

void Runtime::quit() {
  host_.quit();
  end_loop();
}

void Runtime::end_loop() {
  if (loop_running_) {
    loop_running_ = false;
    backend_.quit_loop();
  }
}

SchemeResponse Runtime::answer_asset_request(const SchemeRequest& request) const {
  const auto found = locations_.find(request.window);
  const support::Url location =
      found != locations_.end() ? found->second : *support::Url::parse(protocol::kAssetOrigin);
  const web_policy::AssetResponse answer = web_policy::asset_response(location, request.path);
  return SchemeResponse{
      .status = static_cast<unsigned>(answer.status),
      .headers = {{"Content-Type", answer.content_type},
                  {"Access-Control-Allow-Origin", answer.allow_origin}},
      .content_type = answer.content_type,
      .body = answer.body,
  };
}

support::Result<int> run(Builder builder, context::Context context, Backend& backend,
                         RunOptions options) {
  auto app = App::create(std::move(builder), std::move(context));
  if (!app) {
    return std::unexpected(app.error());
  }
  return Runtime(*app, backend, options).run();
}

}  // namespace host
