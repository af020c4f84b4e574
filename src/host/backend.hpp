#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/events.hpp"
#include "host/instance.hpp"
#include "host/menu.hpp"
#include "host/placement.hpp"
#include "host/web_policy.hpp"
#include "protocol/http_fields.hpp"
#include "protocol/response.hpp"
#include "records/context.hpp"
#include "records/settings.hpp"
#include "support/error.hpp"
#include "support/url.hpp"

// The seam between the runtime, which takes every decision, and one windowing backend, chosen
// at build time, which only translates: runtime requests become toolkit calls, toolkit and
// engine signals become calls on the interfaces below. Everything that crosses is in this file.
// Unless a comment says otherwise, everything here runs on the main thread.
namespace host {

using Task = std::function<void()>;
using TaskPoster = std::function<void(Task task)>;

// Once a page's input at least this large has been let go, the runtime calls
// Backend::release_memory: the engine and the C allocator would otherwise keep holding as much
// as the page sent.
inline constexpr std::size_t kReleaseMemoryBytes = std::size_t{1} << 20;

// ---------------------------------------------------------------------------------------------
// Scheme requests: the `host` (assets) and `ipc` (commands) schemes take one path.

// What arrived with a scheme request, before its body.
struct SchemeHead {
  // The label of the window whose web view asked; empty when the view is none of the program's.
  std::string window;
  std::string method;
  std::string uri;
  std::string path;
  protocol::HeaderMap headers;
  // The address and headers passed protocol::kMaxRequestHeadBytes: the backend copied no more
  // of them than that, and the request is answered at once.
  bool oversized = false;
};

// A scheme request as the engine holds it until it is answered: its body is read in pieces.
class SchemeRequest {
 public:
  explicit SchemeRequest(SchemeHead head) : head(std::move(head)) {}
  virtual ~SchemeRequest() = default;
  SchemeRequest(const SchemeRequest&) = delete;
  SchemeRequest& operator=(const SchemeRequest&) = delete;

  // Starts reading the body; false when the request has none.
  virtual bool open_body() = 0;
  // Fills the front of `into` with the next bytes of the body; 0 at its end.
  virtual support::Result<std::size_t> read_body(std::span<std::uint8_t> into) = 0;
  virtual void respond(protocol::Response response) = 0;
  // Ends the request with no response, as a dropped connection would.
  virtual void fail() = 0;

  SchemeHead head;
};

using SchemeHandler = std::function<void(std::unique_ptr<SchemeRequest> request)>;

// ---------------------------------------------------------------------------------------------
// Port messages: text a page posts to the message port named in WindowRequest::port_name.

// UTF-8 text in a buffer the backend made, valid while `owner` is held: it is not copied again.
struct HeldText {
  std::shared_ptr<const void> owner;
  std::string_view text;
};

// A port message as the engine holds it: copied only when its turn comes.
class PortMessage {
 public:
  virtual ~PortMessage() = default;
  // The text's length in UTF-16 code units, known without copying it; its UTF-8 form has at
  // least as many bytes and at most three times as many.
  virtual std::size_t length() const = 0;
  // Whether the text ends with `ending`, an ASCII text, read without copying the rest.
  virtual bool ends_with(std::string_view ending) const = 0;
  // The text's last `units` UTF-16 units (all of it when shorter) as UTF-8, copying only
  // those; empty when the engine cannot give them.
  virtual std::string ending(std::size_t units) const = 0;
  // Why take_text gave no text.
  enum class NoText {
    kTooLong,      // its UTF-8 form is longer than asked for; what was copied is let go
    kUnavailable,  // the engine cannot give it as UTF-8
  };
  // The text as UTF-8, once, if that is at most `max_bytes` long. A text that may be longer is
  // copied in pieces and refused as soon as the copy passes the limit, so nothing much longer
  // than `max_bytes` is ever held on its account.
  virtual std::expected<HeldText, NoText> take_text(std::size_t max_bytes) = 0;
};

// ---------------------------------------------------------------------------------------------
// Windows.

// A drag of files over a window's page. The host takes every such drag (the page never sees it)
// and reports it as drag events. A backend hands over each drag in whole steps: an enter that
// carries the drag's local file paths, moves, then either a drop that carries them again or a
// leave. Whatever the toolkit's protocol needs to get there (asking the source for its list,
// reading file URIs into paths, telling a leave from the one some toolkits send before a drop)
// stays in the backend. A drop with no enter before it is taken as both.
class DragEvents {
 public:
  virtual ~DragEvents() = default;
  // Positions are from the web view's top-left corner, in its own units. `paths`: the absolute
  // local paths of the files dragged, in the source's order; empty when it offers none.
  virtual void drag_entered(events::DragPosition position, std::vector<std::string> paths) = 0;
  virtual void drag_moved(events::DragPosition position) = 0;
  // The drop was taken: the backend tells the source so.
  virtual void drag_dropped(events::DragPosition position, std::vector<std::string> paths) = 0;
  // The drag left the page with no drop.
  virtual void drag_left() = 0;
};

// Why the main frame's load failed, in the engine's terms made neutral.
enum class LoadFailure {
  kNetwork,      // the name did not resolve, the connection was refused, reset or timed out
  kCertificate,  // the server's certificate was not trusted
  kCancelled,    // another load took its place
  kPolicy,       // a policy decision stopped it (a download, say)
  kInternal,     // the engine failed it itself (its network process ended under the load)
  kOther,
};

// A main-frame load that failed, as the engine reported it.
struct FailedLoad {
  LoadFailure kind = LoadFailure::kOther;
  // The address the load asked for last (after any redirect), as the engine gave it.
  std::string address;
  // Its request's method ("GET", "POST"...); empty when the engine did not say.
  std::string method;
};

// How a main-frame document came: its request's method and the server's answer. All empty for a
// document that did not come over HTTP.
struct DocumentResponse {
  std::string method;
  unsigned status = 0;
  // The Retry-After header's value; empty when absent.
  std::string retry_after;
};

// A key press as a window received it, in the menu model's terms.
struct KeyStroke {
  // The key in lower case (or its name, "F11") and the modifiers held.
  menu::Shortcut keys;
  // The backend's input clock at the press (see WindowEvents::button_pressed). A press the page
  // hands back is the same press, with the same time.
  std::uint32_t time = 0;

  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Where a window sends a key press.
enum class KeyRoute {
  kPageFirst,  // to the page; the menu's shortcuts get it only if the page hands it back
  kMenuFirst,  // to the menu's shortcuts; the page gets it when none is bound to it
  kDrop,       // nowhere: what it asked for was carried out already
};

// Why a view's web process ended, when the program did not end it.
enum class ProcessEnd { kCrashed, kMemoryLimit };

// What one window reports. The runtime gives each window its own; the backend calls it from the
// toolkit's and the engine's signals and never keeps what it answers.
//
// Input times are on the backend's input clock: milliseconds in 32 bits (wrapping about every
// 49 days), from any origin, as long as presses, keys and activations are on the same clock (the
// X server's time under X11, the events' own timestamps elsewhere).
class WindowEvents : public DragEvents {
 public:
  virtual ~WindowEvents() = default;

  virtual void menu_item(menu::ItemKind kind) = 0;
  // The user (the close button, the window manager) or an automation client asked to close.
  virtual void close_requested() = 0;
  virtual void destroyed() = 0;
  // The page's size in logical pixels and the window's scale factor.
  virtual void resized(Size page, double scale_factor) = 0;
  // Where the window is, each time the toolkit tells: the outer frame's top-left corner and the
  // main monitor's, in logical pixels of the desktop's space; no main monitor when the toolkit
  // names none (the frame is then taken from the space's origin). A backend whose toolkit cannot
  // tell where its window is may never call it: nothing waits for it.
  virtual void moved(Position frame, std::optional<Position> main_monitor, double scale_factor) = 0;
  virtual void scale_changed(Size page, double scale_factor) = 0;
  // `activated_at`: the input clock when the window became active, when the backend can read it.
  virtual void focus_changed(bool focused, std::optional<std::uint32_t> activated_at) = 0;
  virtual void theme_observed(settings::Theme theme) = 0;

  // A button went down or up over the page: true when it is kept from the page. `time`: the
  // input clock at the press.
  virtual bool button_pressed(bool window_active, unsigned button, std::uint32_t time) = 0;
  virtual bool button_released(unsigned button) = 0;
  // A key press reached the window (a press the page handed back reaches it again).
  virtual KeyRoute key_pressed(const KeyStroke& key) = 0;
  // The page took a key press sent to it; the engine holds it until the page answers.
  virtual void key_taken_by_page(const KeyStroke& key) = 0;

  // The main frame committed a new document at `address`, which came as `response` says; what
  // arrives later comes from it. The address is empty for a document the engine made itself (its
  // error page), which nothing trusts.
  virtual void document_committed(std::string address, DocumentResponse response) = 0;
  // The main frame's load failed; unless it was cancelled, the engine shows its error page.
  virtual void load_failed(FailedLoad load) = 0;
  // The view's web process ended: the view is empty until something is loaded again.
  virtual void web_process_ended(ProcessEnd reason) = 0;
  // The engine's verdict on whether the view's web process answers changed: it says it does
  // not once the process has left an input or request unanswered for a few seconds.
  virtual void responsiveness_changed(bool responsive) = 0;
  virtual web_policy::PermissionDecision permission_requested(web_policy::Permission kind) = 0;
  virtual void port_message(std::unique_ptr<PortMessage> message) = 0;
};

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
  // Starts loading `location` in the view, as the first load did.
  virtual void load(const support::Url& location) = 0;
  // Runs `script` in the document the view shows now, as it is: which scripts go together is
  // the runtime's choice.
  virtual void run_script(const std::string& script) = 0;
  // Brings the window to the user as a launcher click would: de-iconified, raised, focused.
  virtual void present() = 0;
};

// Everything a window is made from; the runtime decides each value.
struct WindowRequest {
  const settings::WindowConfig& config;
  support::Url location;
  const menu::Menu& menu;
  // Run in every top-frame document as it starts, before the page's own scripts, in this order.
  std::vector<std::string> document_start_scripts;
  // The name of the message port pages post port messages to.
  std::string port_name;
  // The window's size, limits and place, each a request the backend may decline.
  WindowPlacement placement;
  // The window's icon: its name in the desktop's icon theme (the desktop identity), and pixels
  // when the program has an image. A backend sets what its toolkit takes, the pixels first; a
  // desktop that shows the icon of the program's desktop entry may take neither.
  std::string icon_name;
  std::optional<context::Image> icon_pixels;
  // Fake camera and microphone, for tests on a display without devices.
  bool mock_capture_devices = false;
  // The web view is one an automation client may drive (see Backend::allow_automation).
  bool controlled_by_automation = false;
};

// ---------------------------------------------------------------------------------------------
// The backend.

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
  // Starts the engine's sandbox once, as the engine starts it for a web process, and waits for
  // it to end; fails, saying why, where it cannot start. Called before `start`.
  virtual support::Result<void> try_sandbox() = 0;
  // Every web process starts inside the engine's sandbox, which sees of the user's cache folder
  // only `cache_subfolder` (a path under it, of the program's own, for the libraries' caches).
  // Called before `start`; fails when the engine could not be kept to that folder.
  virtual support::Result<void> confine_web_processes(const std::string& cache_subfolder) = 0;
  // Keeps website data (storage, caches, cookies) in memory for this run, in place of the
  // folders: called when they cannot be made the user's own and private.
  virtual void keep_website_data_in_memory() = 0;
  // No download is ever started: the engine's are cancelled.
  virtual void refuse_downloads() = 0;
  // Marks misspelt words in editable fields and offers suggestions, checked in those of
  // `dictionaries` ("en_US") that are installed; none installed checks nothing, silently.
  virtual void check_spelling(const std::vector<std::string>& dictionaries) = 0;
  // Requests to `scheme` go to `handler`. The scheme is secure (an HTTPS page may fetch it) and
  // answers cross-origin requests as its responses' headers say.
  virtual void register_scheme(std::string_view scheme, SchemeHandler handler) = 0;
  // Lets an automation client on this machine start a session that drives the first window
  // made with `controlled_by_automation`; called before any window exists.
  virtual void allow_automation(const AutomationIdentity& identity) = 0;
  // Creates, shows and focuses a window and starts its load; it reports to `events`, which
  // outlives it.
  virtual support::Result<std::unique_ptr<BackendWindow>> create_window(
      const WindowRequest& request, WindowEvents& events) = 0;
  // The menu model in the form this desktop expects.
  virtual menu::Menu native_menu(menu::Menu model) const = 0;
  // A request from the system to end the program (for a terminal, a session or kill).
  virtual void on_quit_request(Task quit) = 0;
  // Runs the event loop on the calling thread until `quit_loop`, calling `ready` once the loop
  // runs; undoes the set-up of the run when the loop ends.
  virtual void run_loop(Task ready) = 0;
  virtual void quit_loop() = 0;

  // Runs a task on the main thread: at once when called there, otherwise from the loop, which
  // the posting wakes; tasks posted from one thread run in order. The poster may be called from
  // any thread for as long as the process runs, the backend gone or not.
  virtual TaskPoster main_thread_poster() const = 0;
  // Runs `task` in a later turn of the loop, once pending events have had theirs.
  virtual void post_to_next_turn(Task task) = 0;
  // Runs `task` once at the end of this turn of the loop: after the events already waiting at the
  // default priority (the engine's messages that came together), before idle work (drawing,
  // layout, post_to_next_turn's tasks). Called on the main thread.
  virtual void post_to_turn_end(Task task) = 0;
  // Runs `task` on the main thread once `delay` has passed.
  virtual void post_after(std::chrono::milliseconds delay, Task task) = 0;
  // `available` runs each time the desktop reports that the network became available.
  virtual void on_network_available(Task available) = 0;
  // `ended` runs each time the engine's network process, shared by every view for its loads and
  // website data, ended while the program runs; the engine starts another when one is needed.
  virtual void on_network_process_ended(Task ended) = 0;
  // After large input has been let go: the engine collects at once the script heaps of this
  // process that held the page's port messages (it would otherwise put that off for seconds),
  // and the C allocator gives its free pages back to the system. A backend with neither to do
  // does nothing; nothing is answered.
  virtual void release_memory() = 0;

  // One program per user session (host/instance.hpp decides). Called before `start`: a start
  // that hands over opens neither the toolkit nor the engine.
  // Registers the identity's program name on the desktop's session bus.
  virtual instance::BusClaim register_instance(const ProgramIdentity& identity) = 0;
  // After BusClaim::kRemote: asks the name's owner to present its window; returns once sent.
  virtual void activate_remote_instance() = 0;
  // Takes the per-user lock named by the program name; held for as long as the backend lives.
  virtual instance::LockClaim lock_instance(const ProgramIdentity& identity) = 0;
  // After BusClaim::kPrimary: `activate` runs in the loop each time a later start hands over.
  virtual void on_activate(Task activate) = 0;
  // After BusClaim::kPrimary: `closed` runs in the loop once the connection to the session bus
  // has closed (its daemon ended, the session restarted). The program runs on without the bus.
  virtual void on_session_bus_closed(Task closed) = 0;
};

// Defined by the backend linked into the program.
std::unique_ptr<Backend> make_backend();

}  // namespace host
