#include "host/runtime.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "host/event_log.hpp"
#include "host/key_routing.hpp"
#include "host/lifecycle_trace.hpp"
#include "host/loop_fault.hpp"
#include "host/page_location.hpp"
#include "host/recovery.hpp"
#include "host/sandbox.hpp"
#include "host/script_batch.hpp"
#include "host/spelling.hpp"
#include "host/web_policy.hpp"
#include "protocol/names.hpp"
#include "protocol/texts.hpp"
#include "support/diagnostics.hpp"
#include "support/log_text.hpp"
#include "support/private_files.hpp"

namespace host {
namespace {

constexpr std::string_view kNotPrivateWarning = "website data is not private: ";
constexpr const char* kCookieFile = "cookies.sqlite";
// Under the program's cache folder: what the web processes' sandbox sees of the user's cache.
constexpr const char* kLibraryCacheFolder = "libraries";
constexpr std::string_view kInMemoryNote =
    "website data is kept in memory for this run: it is lost when the program ends";
constexpr std::string_view kNotAnsweringText = "the page does not answer";
constexpr std::string_view kAnswersAgainText = "the page answers again";

// A folder that cannot be made private is said so, and the program still starts with its
// website data in memory: the usual causes are a file system without modes, a link put in the
// folder's place, or a folder another account made. Refusing to start would lock the user out
// of the service; handing the engine the folder would let others read the signed-in session.
void warn_not_private(const support::Error& error) {
  support::diagnostic(std::string(kNotPrivateWarning) + error.message);
}

// A page can go to an address of megabytes: the line shows its start.
constexpr std::size_t kLoggedAddressBytes = 2048;

std::string logged_address(std::string_view address) {
  support::EscapedText shown =
      support::escape_for_log(address, support::LogEscape::kCharacters, kLoggedAddressBytes);
  if (shown.shown_bytes < address.size()) shown.text += "...";
  return shown.text;
}

// "loading <address> again", and when it waits " in N s".
std::string reload_text(const support::Url& reload, std::chrono::milliseconds delay) {
  std::string text = "loading " + logged_address(reload.text()) + " again";
  if (delay.count() > 0) text += " in " + std::to_string(delay.count() / 1000) + " s";
  return text;
}

// What standard error says when a page's web process ended and is loaded again.
std::string process_end_text(ProcessEnd reason, const support::Url& reload,
                             std::chrono::milliseconds delay) {
  std::string line = "the page's web process ended (";
  line += reason == ProcessEnd::kMemoryLimit ? "over its memory limit" : "crashed";
  line += "); " + reload_text(reload, delay);
  return line;
}

// What standard error says when a load that did not bring the page back is tried again:
// `failed` is the address and `what` what happened to it.
std::string retry_text(std::string_view failed, std::string_view what,
                       const LoadRecovery::Retry& again) {
  std::string line = logged_address(failed);
  line += ' ';
  line += what;
  const std::string delay = " in " + std::to_string(again.delay.count() / 1000) + " s";
  if (again.in_place_of_failed) {
    line += "; loading " + logged_address(again.address.text()) + delay +
            " in its place (a form is never sent again by itself)";
  } else {
    line += "; trying again" + delay;
  }
  return line;
}

// What standard error says when the engine's network process ended and the page is loaded
// again.
std::string network_process_end_text(const support::Url& reload, std::chrono::milliseconds delay) {
  return "the engine's network process ended; " + reload_text(reload, delay);
}

// Tests of the camera and microphone grant need devices that a virtual display lacks.
bool wants_mock_capture_devices() {
  return settings::is_development_build() && std::getenv("TESSALINE_MOCK_CAPTURE_DEVICES");
}

}  // namespace

// One window as the runtime sees it: what the backend reports about it becomes host events,
// decisions on its input and policies, and commands for the inbox.
class Runtime::Window final : public WindowEvents {
 public:
  Window(Runtime& runtime, const settings::WindowConfig& config, support::Url location,
         const menu::Menu& menu)
      : runtime_(runtime),
        labels_{.window = config.label, .webview = config.label},
        location_(location),
        requested_(location),
        recovery_(std::move(location)),
        drag_(config.label),
        click_(config.accept_first_mouse),
        keys_(menu) {}

  const protocol::WebviewLabels& labels() const { return labels_; }
  const support::Url& location() const { return location_; }
  BackendWindow* native() const { return native_.get(); }
  void set_native(std::unique_ptr<BackendWindow> native) { native_ = std::move(native); }

  void menu_item(menu::ItemKind kind) override { runtime_.menu_item(*native_, kind); }
  void close_requested() override { runtime_.close_requested(label()); }
  void destroyed() override { runtime_.window_destroyed(label()); }
  void resized(Size page, double scale_factor) override {
    registry().resized(label(), events::physical_size(page, scale_factor));
  }
  void moved(Position frame, std::optional<Position> main_monitor, double scale_factor) override {
    registry().moved(label(), position_from_main_monitor(frame, main_monitor.value_or(Position{}),
                                                         scale_factor));
  }
  void scale_changed(Size page, double scale_factor) override {
    registry().scale_changed(label(), scale_factor, events::physical_size(page, scale_factor));
  }
  void focus_changed(bool focused, std::optional<std::uint32_t> activated_at) override {
    if (focused) {
      click_.activated(activated_at);
    } else {
      click_.deactivated();
    }
    registry().focus_changed(label(), focused);
  }
  void theme_observed(settings::Theme theme) override { registry().theme_observed(label(), theme); }

  bool button_pressed(bool window_active, unsigned button, std::uint32_t time) override {
    keys_.button_pressed();
    return click_.press(window_active, button, time);
  }
  bool button_released(unsigned button) override { return click_.release(button); }
  KeyRoute key_pressed(const KeyStroke& key) override { return keys_.press(key); }
  void key_taken_by_page(const KeyStroke& key) override {
    keys_.taken_by_page(key, KeyRouting::Clock::now());
  }
  void responsiveness_changed(bool responsive) override {
    const KeyRouting::Change change = keys_.responsiveness(responsive, KeyRouting::Clock::now());
    if (!change.changed) return;
    support::diagnostic(responsive ? kAnswersAgainText : kNotAnsweringText);
    // The Quit or Close Window the page held when it stopped answering.
    if (change.carry_out && native_) runtime_.menu_item(*native_, *change.carry_out);
  }

  void drag_entered(events::DragPosition position, std::vector<std::string> paths) override {
    raise(drag_.entered(position, paths));
  }
  void drag_moved(events::DragPosition position) override { raise(drag_.moved(position)); }
  void drag_dropped(events::DragPosition position, std::vector<std::string> paths) override {
    raise(drag_.dropped(position, paths));
  }
  void drag_left() override { raise(drag_.left()); }

  void document_committed(std::string address, DocumentResponse response) override {
    // Scripts still kept were answers and events for the document that has gone.
    scripts_.discard();
    if (address.empty()) {
      // The engine's own error page: no document of the page's to trust.
      document_.reset();
      return;
    }
    document_ = std::make_shared<const bridge::CommittedDocument>(std::move(address));
    runtime_.check_spelling_once();
    ++load_generation_;  // a load that waited is not needed any more
    load_pending_ = false;
    if (const auto again = recovery_.document_committed(document_->address, response, last_page(),
                                                        std::chrono::system_clock::now())) {
      // The service's own error page shows meanwhile; it is not the page come back.
      support::diagnostic(
          retry_text(document_->address, "answered " + std::to_string(response.status), *again));
      load_later(again->address, again->delay);
      return;
    }
    last_page_ = document_;
  }
  void load_failed(FailedLoad load) override {
    const auto again = recovery_.load_failed(load, last_page());
    if (!again) {
      // What the page went to instead stands: a retry that waited is not made.
      if (load.kind != LoadFailure::kCancelled) ++load_generation_;
      return;
    }
    const char* reason = load.kind == LoadFailure::kInternal
                             ? "could not be loaded (an internal error of the engine)"
                             : "could not be loaded (no network)";
    support::diagnostic(retry_text(load.address, reason, *again));
    load_later(again->address, again->delay);
  }
  void web_process_ended(ProcessEnd reason) override {
    scripts_.discard();
    document_.reset();
    keys_.process_ended();
    runtime_.inbox_->forget_window(label());
    const auto delay = recovery_.process_ended(LoadRecovery::Clock::now());
    // The page's last document again; the page location when none had committed.
    support::Url reload = last_page();
    support::diagnostic(process_end_text(reason, reload, delay));
    load_later(reload, delay);
  }
  // The document shown keeps a storage that no longer works: it is loaded again. A load that
  // waits to commit is left to go through the engine's new network process.
  void network_process_ended() {
    const bool page_shown = document_ && document_ == last_page_ && !load_pending_;
    const auto delay = recovery_.network_process_ended(LoadRecovery::Clock::now(), page_shown);
    if (!delay) return;
    const support::Url reload = last_page();
    support::diagnostic(network_process_end_text(reload, *delay));
    load_later(reload, *delay);
  }
  // The desktop says the network is back: a load that failed for want of it goes at once.
  void network_available() {
    if (recovery_.network_available()) load_later(requested_, std::chrono::milliseconds{0});
  }
  web_policy::PermissionDecision permission_requested(web_policy::Permission kind) override {
    return web_policy::decide_permission(kind, location_, document_ ? document_->address : "");
  }
  void port_message(std::unique_ptr<PortMessage> message) override {
    // Trust goes to the document that committed; before the first commit there is none.
    if (!document_) return;
    runtime_.inbox_->on_port_message(
        std::move(message), document_, labels_,
        [&runtime = runtime_, alive = std::weak_ptr<const bool>(runtime_.alive_), label = label(),
         document = std::weak_ptr<const bridge::CommittedDocument>(document_)](std::string script) {
          if (alive.lock()) runtime.run_script(label, document, script);
        });
  }

  // Runs an answer in the page if the document that asked is still the one shown: the answer
  // of a document that has gone must not run in the next one.
  void answer(const std::weak_ptr<const bridge::CommittedDocument>& asked,
              const std::string& script) {
    const std::shared_ptr<const bridge::CommittedDocument> still = asked.lock();
    if (native_ && still && still == document_) run_script(script);
  }

 private:
  const std::string& label() const { return labels_.window; }
  const support::Url& last_page() const {
    return last_page_ && last_page_->url ? *last_page_->url : location_;
  }

  // Loads `address` after `delay`, unless a document commits first or another load is asked.
  void load_later(support::Url address, std::chrono::milliseconds delay) {
    const std::uint64_t generation = ++load_generation_;
    requested_ = std::move(address);
    load_pending_ = true;
    if (delay.count() == 0) {
      load_requested();
      return;
    }
    runtime_.backend_.post_after(
        delay, [this, generation, alive = std::weak_ptr<const bool>(runtime_.alive_)] {
          if (alive.lock() && generation == load_generation_) load_requested();
        });
  }
  void load_requested() {
    if (!native_) return;
    // Scripts asked for before the load go before it, as they would have run alone.
    run_kept_scripts();
    native_->load(requested_);
  }

  // The scripts made for the page within one turn of the loop go to the engine together
  // (host/script_batch.hpp): the first at once, the rest as one at the turn's end.
  void run_script(const std::string& script) {
    switch (scripts_.add(script)) {
      case ScriptBatch::Added::kRunAlone:
        evaluate(script);
        // The engine's messages already waiting (more commands that came together) are handled
        // before the turn's end, idle work (drawing, layout) after it.
        runtime_.backend_.post_to_turn_end(
            [this, alive = std::weak_ptr<const bool>(runtime_.alive_)] {
              if (alive.lock()) evaluate(scripts_.end_turn());
            });
        break;
      case ScriptBatch::Added::kKept:
        break;
      case ScriptBatch::Added::kFull:
        run_kept_scripts();
        break;
      case ScriptBatch::Added::kRunAfterKept:
        run_kept_scripts();
        evaluate(script);
        break;
    }
  }
  void run_kept_scripts() { evaluate(scripts_.take()); }
  void evaluate(const std::string& script) {
    if (native_ && !script.empty()) native_->run_script(script);
  }
  WindowRegistry& registry() { return runtime_.registry_; }

  void raise(const std::vector<events::HostEvent>& raised) {
    for (const events::HostEvent& event : raised) registry().raise(event);
  }

  Runtime& runtime_;
  protocol::WebviewLabels labels_;
  support::Url location_;
  // The main-frame document that committed last, shared by its messages; none before the first
  // commit, on the engine's error page and once its process ended.
  std::shared_ptr<const bridge::CommittedDocument> document_;
  // The last document of the page's own, kept across error pages and a process end; a 502, 503
  // or 504 answer that is asked for again is none.
  std::shared_ptr<const bridge::CommittedDocument> last_page_;
  // The load this window asked for last, and whether no document committed since.
  support::Url requested_;
  bool load_pending_ = true;
  std::uint64_t load_generation_ = 0;
  LoadRecovery recovery_;
  DragTracker drag_;
  ActivationClick click_;
  KeyRouting keys_;
  ScriptBatch scripts_;
  std::unique_ptr<BackendWindow> native_;
};

Runtime::Runtime(App& app, Backend& backend, RunOptions options)
    : app_(app), backend_(backend), options_(options) {}

Runtime::~Runtime() = default;

support::Result<int> Runtime::run() {
  const context::Context& context = app_.context();
  const ProgramIdentity identity{.program_name = context.settings.identity.identifier,
                                 .application_name = context.package.name,
                                 .data_folder = context.package.crate_name};
  // A run that ends before the loop ends as every run does: the groups' start steps ran, so
  // their exit steps run, and the status is 0. No window is made and the engine never starts.
  if (quit_signalled()) return registry_.finish(app_);
  switch (claim_instance(identity)) {
    case instance::Step::kHandOver:
      backend_.activate_remote_instance();
      return registry_.finish(app_);
    case instance::Step::kAlreadyRunning:
      support::write_line(instance::already_running_line(context.settings.identity.product_name));
      return registry_.finish(app_);
    default:
      break;
  }
  // Before the toolkit starts: the sandbox's view of the cache folder is settled before
  // anything asks where that folder is.
  if (auto confined = confine_web_processes(identity); !confined) {
    return std::unexpected(confined.error());
  }
  if (auto started = backend_.start(identity); !started) {
    return std::unexpected(started.error());
  }
  if (quit_signalled()) return registry_.finish(app_);
  // Before anything makes the engine's web context, which takes the folders as they are then.
  keep_website_data_private();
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

  inbox_ = Inbox::create(*bridge_, main_loop_scheduler(backend_));

  menu_ = backend_.native_menu(
      menu::default_menu(context.package, context.settings.bundle, context.package.name));
  if (auto log = event_log_from_environment()) registry_.add_observer(std::move(*log));

  backend_.refuse_downloads();
  backend_.register_scheme(protocol::kAssetScheme, [this](std::unique_ptr<SchemeRequest> request) {
    answer_asset_request(std::move(request));
  });
  backend_.register_scheme(protocol::kIpcScheme, [this](std::unique_ptr<SchemeRequest> request) {
    const protocol::WebviewLabels* labels = labels_of(request->head.window);
    inbox_->on_ipc_request(std::move(request), labels);
  });
  backend_.on_quit_request([this] { quit(); });
  backend_.on_network_available([this] {
    for (const auto& [label, window] : windows_) window->network_available();
  });
  backend_.on_network_process_ended([this] {
    for (const auto& [label, window] : windows_) window->network_process_ended();
  });

  // A fault stops the loop; it may be reported on another thread, the loop ends on this one.
  clear_loop_fault();
  set_loop_fault_handler([this, to_main_thread = backend_.main_thread_poster()] {
    to_main_thread([this] { end_loop(); });
  });
  loop_running_ = true;
  backend_.run_loop([this] {
    // The loop's own handling of quit signals is in place by now: one that came before it was
    // only recorded.
    if (quit_signalled()) return quit();
    create_windows();
  });
  loop_running_ = false;
  set_loop_fault_handler(nullptr);

  // After a fault too: the exit steps run as after any end of the loop.
  const int status = registry_.finish(app_);
  windows_.clear();
  alive_.reset();
  auto outcome = loop_outcome(status);
  if (outcome && setup_failure_) {
    return std::unexpected(*setup_failure_);
  }
  return outcome;
}

instance::Step Runtime::claim_instance(const ProgramIdentity& identity) {
  instance::Facts& facts = instance_;
  facts = instance::Facts{.automation = options_.automation};
  for (;;) {
    const instance::Step step = instance::next_step(facts);
    switch (step) {
      case instance::Step::kRegisterOnBus:
        facts.bus = backend_.register_instance(identity);
        break;
      case instance::Step::kTakeLock:
        facts.lock = backend_.lock_instance(identity);
        break;
      case instance::Step::kRun:
      case instance::Step::kHandOver:
      case instance::Step::kAlreadyRunning:
        if (instance::takes_hand_overs(facts)) {
          backend_.on_activate([this] { present_window(); });
          backend_.on_session_bus_closed([this, identity] { session_bus_closed(identity); });
        }
        return step;
    }
  }
}

void Runtime::session_bus_closed(const ProgramIdentity& identity) {
  support::write_line(instance::bus_closed_line(app_.context().settings.identity.product_name));
  if (instance::takes_lock_once_bus_closed(instance_)) {
    instance_.lock = backend_.lock_instance(identity);
  }
}

// A sandbox that cannot start would end every web process as it starts, and the page would be
// loaded again and again: the start ends there, unless the user opted out.
support::Result<void> Runtime::confine_web_processes(const ProgramIdentity& identity) {
  sandbox::Facts facts;
  if (const char* opt_out = std::getenv(sandbox::kOptOutVariable)) facts.opt_out = opt_out;
  for (;;) {
    switch (sandbox::next_step(facts)) {
      case sandbox::Step::kTry:
        facts.trial = backend_.try_sandbox();
        break;
      case sandbox::Step::kConfine:
        if (auto confined =
                backend_.confine_web_processes(identity.data_folder + "/" + kLibraryCacheFolder);
            !confined) {
          facts.trial = std::unexpected(confined.error());
          break;
        }
        return {};
      case sandbox::Step::kRunUnconfined:
        support::write_line(sandbox::unconfined_line());
        return {};
      case sandbox::Step::kCannotStart: {
        const std::string line = sandbox::cannot_start_line(facts.trial->error().message);
        support::write_line(line);
        return std::unexpected(support::Error{line, support::Error::Kind::kReported});
      }
    }
  }
}

bool Runtime::quit_signalled() const {
  return options_.quit_signal_received && options_.quit_signal_received();
}

void Runtime::present_window() {
  for (const settings::WindowConfig& config : app_.context().settings.app.windows) {
    const auto found = windows_.find(config.label);
    if (found != windows_.end() && found->second->native()) {
      found->second->native()->present();
      return;
    }
  }
}

// The engine's data and cache folders hold the session cookies, storage and the signed-in
// pages: only the user may open them. Done before the engine creates them with its own modes.
// Cookies are kept beside the storage, so a signed-in page stays signed in across restarts.
void Runtime::keep_website_data_private() {
  const std::vector<std::string> folders = backend_.website_data_folders();
  if (folders.empty()) return;
  bool all_private = true;
  for (const std::string& folder : folders) {
    if (auto made = support::make_private_folder(folder); !made) {
      warn_not_private(made.error());
      all_private = false;
    }
  }
  const std::string cookies = (std::filesystem::path(folders.front()) / kCookieFile).string();
  if (all_private) {
    auto made = support::make_private_file(cookies);
    if (made) {
      backend_.keep_cookies(cookies);
      return;
    }
    warn_not_private(made.error());
  }
  support::diagnostic(kInMemoryNote);
  backend_.keep_website_data_in_memory();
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
  registry_.ready();
}

support::Result<void> Runtime::create_window(const settings::WindowConfig& config) {
  const context::Context& context = app_.context();
  auto location = resolve_page_location(context.settings.build, current_build_kind(), config.url);
  if (!location) return std::unexpected(location.error());
  if (auto registered = registry_.register_window(config.label); !registered) return registered;
  auto window = std::make_unique<Window>(*this, config, *location, *menu_);
  auto native = backend_.create_window(
      WindowRequest{
          .config = config,
          .location = std::move(*location),
          .menu = *menu_,
          .document_start_scripts = bridge_->page_scripts(window->labels()),
          .port_name = std::string(protocol::kMessageHandler),
          .placement = window_placement(config),
          // The desktop identity names the icon as it names the program.
          .icon_name = context.settings.identity.identifier,
          .icon_pixels = context.default_window_icon,
          .mock_capture_devices = wants_mock_capture_devices(),
          .controlled_by_automation = options_.automation,
      },
      *window);
  if (!native) return std::unexpected(native.error());
  window->set_native(std::move(*native));
  windows_.insert_or_assign(config.label, std::move(window));
  registry_.window_created(config.label);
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

void Runtime::close_requested(const std::string& label) {
  if (registry_.close_requested(label) != WindowRegistry::CloseAction::kClose) return;
  if (const auto found = windows_.find(label); found != windows_.end() && found->second->native()) {
    found->second->native()->destroy();
  }
}

void Runtime::window_destroyed(const std::string& label) {
  if (registry_.destroyed(label) == WindowRegistry::AfterDestroy::kEndLoop) end_loop();
}

void Runtime::run_script(const std::string& label,
                         const std::weak_ptr<const bridge::CommittedDocument>& document,
                         const std::string& script) {
  if (const auto found = windows_.find(label); found != windows_.end()) {
    found->second->answer(document, script);
  }
}

const protocol::WebviewLabels* Runtime::labels_of(const std::string& window) const {
  const auto found = windows_.find(window);
  return found != windows_.end() ? &found->second->labels() : nullptr;
}

void Runtime::quit() {
  registry_.quit();
  end_loop();
}

void Runtime::end_loop() {
  if (loop_running_) {
    loop_running_ = false;
    backend_.quit_loop();
  }
}

void Runtime::check_spelling_once() {
  if (std::exchange(spelling_asked_, true)) return;
  backend_.post_after(spelling::kSetUpDelay, [this, alive = std::weak_ptr<const bool>(alive_)] {
    if (!alive.lock()) return;
    const std::vector<std::string_view> languages = spelling::desktop_language_names();
    backend_.check_spelling(spelling::dictionary_names(languages));
    trace_lifecycle("spelling set");
  });
}

void Runtime::answer_asset_request(std::unique_ptr<SchemeRequest> request) const {
  const auto found = windows_.find(request->head.window);
  const support::Url location = found != windows_.end()
                                    ? found->second->location()
                                    : *support::Url::parse(protocol::kAssetOrigin);
  if (request->head.oversized) {
    const std::string_view text = protocol::kHeadTooLargeText;
    request->respond(protocol::Response{
        .status = kHeadTooLargeStatus,
        .headers = {{"Content-Type", "text/plain"},
                    {"Access-Control-Allow-Origin", location.origin()}},
        .body = std::vector<std::uint8_t>(text.begin(), text.end()),
    });
    return;
  }
  request->respond(web_policy::asset_response(location, request->head.path));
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
