#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context.hpp"
#include "host/menu.hpp"
#include "settings.hpp"
#include "support/error.hpp"
#include "support/url.hpp"

namespace bridge {
class Bridge;
}

// The seam between the runtime, which takes every decision, and one windowing backend, chosen
// at build time, which only translates: runtime requests become toolkit calls, toolkit signals
// become calls on the runtime. Everything here runs on the main thread.
namespace host {

class Runtime;

// A request to a scheme the runtime registered, as the engine handed it over.
struct SchemeRequest {
  std::string window;  // the label of the requesting window; empty when unknown
  std::string path;
};

// The answer to a scheme request.
struct SchemeResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  std::string body;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// The editing commands of the menu, run in the focused page.
enum class EditCommand { kCopy, kCut, kPaste, kSelectAll, kUndo, kRedo };

// One native window around its web view, as the backend made it.
class BackendWindow {
 public:
  virtual ~BackendWindow() = default;
  // As the window's close button does: through the close request.
  virtual void request_close() = 0;
  virtual void destroy() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximized() = 0;
  virtual void toggle_fullscreen() = 0;
  virtual void edit(EditCommand command) = 0;
  // The desktop's standard About panel over this window.
  virtual void show_about(const menu::AboutData& about) = 0;
};

// Everything a window is made from; the runtime decides each value.
struct WindowRequest {
  const settings::WindowConfig& config;
  support::Url location;
  const menu::Menu& menu;
  // Attached to the web view before the load starts: its carriers and document-start scripts.
  const bridge::Bridge& bridge;
  std::optional<context::Image> icon;
  // Fake camera and microphone, for tests on a display without devices.
  bool mock_capture_devices = false;
  // The web view is one an automation client may drive (see Backend::allow_automation).
  bool controlled_by_automation = false;
};

// The names the toolkit shows for the program.
struct ProgramIdentity {
  // The desktop identity: window class, application id, desktop entry and icon name.
  std::string program_name;
  std::string application_name;
  // The folder name under the user's data and cache folders.
  std::string data_folder;
};

// The name and version an automation client is told it drives.
struct AutomationIdentity {
  std::string application_name;
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};

// The primitives a windowing backend gives the runtime.
class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the toolkit under the program's names; fails when no display can be opened.
  virtual support::Result<void> start(const ProgramIdentity& identity) = 0;
  // The folders where the engine keeps website data and caches, before it creates them.
  virtual std::vector<std::string> website_data_folders() const = 0;
  // Keeps cookies in `file` across runs.
  virtual void keep_cookies(const std::string& file) = 0;
  // No download is ever started: the engine's are cancelled.
  virtual void refuse_downloads() = 0;
  virtual void register_scheme(std::string_view scheme, SchemeHandler handler) = 0;
  // Lets an automation client on this machine start a session that drives the first window
  // made with `controlled_by_automation`; called before any window exists.
  virtual void allow_automation(const AutomationIdentity& identity) = 0;
  // Creates, shows and focuses a window and starts its load; its signals go to `runtime`.
  virtual support::Result<std::unique_ptr<BackendWindow>> create_window(
      const WindowRequest& request, Runtime& runtime) = 0;
  // The menu model in the form this desktop expects.
  virtual menu::Menu native_menu(menu::Menu model) const = 0;
  // A request from the system to end the program (for a terminal, a session or kill).
  virtual void on_quit_request(std::function<void()> quit) = 0;
  // Runs the event loop on the calling thread until `quit_loop`, calling `ready` once the loop
  // runs; undoes the set-up of the run when the loop ends.
  virtual void run_loop(std::function<void()> ready) = 0;
  virtual void quit_loop() = 0;
};

// Defined by the backend linked into the program.
std::unique_ptr<Backend> make_backend();

}  // namespace host
