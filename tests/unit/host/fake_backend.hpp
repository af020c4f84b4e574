/*
 * Stands in for the toolkit: calls are written to journals or kept in public fields for a test to
 * read, and a test picks failures and answers by setting fields beforehand. Windows write to the
 * backend's journal under their label, so one list shows the order across windows. run_loop() runs
 * `ready` and then the scripted steps on the calling thread, and settle() drains the posted work
 * after each step. Only the queue for other threads is locked; the remaining state belongs to the
 * main thread.
 */
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.hpp"
#include "host/backend.hpp"

namespace testing_support {

// A backend without a display: it records what the runtime asks for, runs `ready` as the loop
// starts, and then runs the steps a test scripted, as the toolkit would deliver them; between
// steps it runs what was posted to the main thread and to later turns.
class FakeBackend final : public host::Backend {
 public:
  // Holds a reference to the backend, so the backend must outlive its windows. Requests are only
  // recorded: neither request_close() nor destroy() raises a window event or removes the window
  // from the backend's maps.
  struct Window final : host::BackendWindow {
    Window(FakeBackend& backend, std::string label) : backend(backend), label(std::move(label)) {}
    void request_close() override { backend.journal.push_back("close " + label); }
    void destroy() override { backend.journal.push_back("destroy " + label); }
    void minimize() override { backend.journal.push_back("minimize " + label); }
    void toggle_maximized() override { backend.journal.push_back("maximize " + label); }
    void toggle_fullscreen() override { backend.journal.push_back("fullscreen " + label); }
    // Only the label is recorded, so the journal does not tell one edit command from another.
    void edit(host::EditCommand) override { backend.journal.push_back("edit " + label); }
    void show_about(const host::menu::AboutData& about) override {
      backend.journal.push_back("about " + label + " " + about.name.value_or("?"));
    }
    void load(const support::Url& location) override {
      backend.journal.push_back("load " + label + " " + location.text());
      // Ties a load to the scripts before it: a 2 here means that the first two entries of
      // scripts_run came before this load, whichever windows they ran in.
      backend.scripts_run_at_loads.push_back(backend.scripts_run.size());
    }
    void run_script(const std::string& script) override {
      backend.scripts_run.push_back(label + " " + script);
    }
    void present() override { backend.journal.push_back("present " + label); }
    FakeBackend& backend;
    std::string label;
  };

  support::Result<void> start(const host::ProgramIdentity& identity) override {
    // Written before the failure check, so a failed start still shows in the journal.
    // create_window() follows the same order.
    journal.push_back("start " + identity.program_name + " " + identity.application_name + " " +
                      identity.data_folder);
    if (fail_start) return support::fail("no display");
    return {};
  }
  std::vector<std::string> website_data_folders() const override { return data_folders; }
  void keep_cookies(const std::string& file) override { journal.push_back("cookies " + file); }
  support::Result<void> try_sandbox() override {
    sandbox_journal.push_back("try sandbox");
    return sandbox_trial;
  }
  support::Result<void> confine_web_processes(const std::string& cache_subfolder) override {
    sandbox_journal.push_back("confine " + cache_subfolder);
    return sandbox_confinement;
  }
  void refuse_downloads() override { journal.push_back("refuse downloads"); }
  void check_spelling(const std::vector<std::string>& dictionaries) override {
    std::string entry = "check spelling";
    for (const std::string& name : dictionaries) entry += " " + name;
    journal.push_back(entry);
  }
  void keep_website_data_in_memory() override { journal.push_back("website data in memory"); }
  void allow_automation(const host::AutomationIdentity& identity) override {
    journal.push_back("automation " + identity.application_name + " " +
                      std::to_string(identity.major) + "." + std::to_string(identity.minor) + "." +
                      std::to_string(identity.patch));
  }
  void register_scheme(std::string_view scheme, host::SchemeHandler handler) override {
    // emplace() keeps an existing entry, so if a scheme is registered twice the first handler
    // stays.
    schemes.emplace(std::string(scheme), std::move(handler));
  }
  support::Result<std::unique_ptr<host::BackendWindow>> create_window(
      const host::WindowRequest& request, host::WindowEvents& window_events) override {
    journal.push_back("window " + request.config.label + " " + request.location.text());
    // A failed window leaves its journal line but no entry in the maps below, so looking up its
    // label finds nothing.
    if (fail_window) return support::fail("the web engine made none");
    // Only the address is kept: the caller's events object must live as long as a test raises
    // events through it. A second window with the same label replaces the entries of the first.
    events[request.config.label] = &window_events;
    controlled_by_automation[request.config.label] = request.controlled_by_automation;
    document_start_scripts[request.config.label] = request.document_start_scripts;
    placements[request.config.label] = request.placement;
    // The pixels themselves are not kept, just whether there were some.
    icons[request.config.label] = {request.icon_name, request.icon_pixels.has_value()};
    // One value for the whole backend: it holds the name from the latest window request.
    port_name = request.port_name;
    auto window = std::make_unique<Window>(*this, request.config.label);
    // The caller gets ownership below, so this pointer is good only while the caller keeps the
    // window.
    windows[request.config.label] = window.get();
    return std::unique_ptr<host::BackendWindow>(std::move(window));
  }
  host::menu::Menu native_menu(host::menu::Menu model) const override { return model; }
  void on_quit_request(host::Task quit) override { system_quit = std::move(quit); }
  // Nothing is settled between `ready` and the first step: work that `ready` queues waits until
  // that step has run, and stays queued if there are no steps. A step that quits the loop is still
  // settled; the check before the next step is what stops the run.
  void run_loop(host::Task ready) override {
    loop_running = true;
    ready();
    for (auto& step : steps) {
      if (!loop_running) break;
      step();
      settle();
    }
    // The flag is still set only if nobody quit, so "loop ran out" means the script ended first,
    // while a quit in the last step gives "loop ended".
    journal.push_back(loop_running ? "loop ran out" : "loop ended");
    loop_running = false;
  }
  void quit_loop() override { loop_running = false; }

  host::TaskPoster main_thread_poster() const override {
    // Captures the shared queue and the thread id instead of the backend, so a poster held by
    // another thread stays usable after the backend is gone.
    return [posted = posted_, main = main_thread_](host::Task task) {
      // On the main thread the task runs before the call returns, ahead of anything already
      // queued.
      if (std::this_thread::get_id() == main) {
        task();
        return;
      }
      const std::lock_guard lock(posted->mutex);
      posted->tasks.push_back(std::move(task));
    };
  }
  void post_to_next_turn(host::Task task) override { turns_.push_back(std::move(task)); }
  void post_to_turn_end(host::Task task) override { turn_ends_.push_back(std::move(task)); }
  void release_memory() override { journal.push_back("release memory"); }
  void post_after(std::chrono::milliseconds delay, host::Task task) override {
    timers.push_back({delay, std::move(task)});
  }
  void on_network_available(host::Task available) override {
    network_available = std::move(available);
  }
  void on_network_process_ended(host::Task ended) override {
    network_process_ended = std::move(ended);
  }

  host::instance::BusClaim register_instance(const host::ProgramIdentity& identity) override {
    instance_journal.push_back("register " + identity.program_name);
    return bus_claim;
  }
  void activate_remote_instance() override { instance_journal.push_back("activate remote"); }
  host::instance::LockClaim lock_instance(const host::ProgramIdentity& identity) override {
    instance_journal.push_back("lock " + identity.program_name);
    return lock_claim;
  }
  void on_activate(host::Task activate) override { activation = std::move(activate); }
  void on_session_bus_closed(host::Task closed) override { session_bus_closed = std::move(closed); }

  // Runs what was posted until nothing is left: the main thread's tasks, then the turn's end,
  // then later turns.
  void settle() {
    // Takes one task per pass and looks at the queues afresh each time. If a later turn's task
    // posts to the turn's end, that new task runs before the next queued turn. Work that keeps
    // posting more work would keep this from returning.
    for (;;) {
      host::Task task;
      {
        // The lock ends with this block, before the task runs, so a task may wait for a thread
        // that is itself posting.
        const std::lock_guard lock(posted_->mutex);
        if (!posted_->tasks.empty()) {
          task = std::move(posted_->tasks.front());
          posted_->tasks.pop_front();
        }
      }
      if (!task && !turn_ends_.empty()) {
        task = std::move(turn_ends_.front());
        turn_ends_.pop_front();
      }
      if (!task && !turns_.empty()) {
        task = std::move(turns_.front());
        turns_.pop_front();
      }
      if (!task) return;
      task();
    }
  }

  std::vector<std::string> data_folders;
  bool fail_start = false;
  bool fail_window = false;
  host::instance::BusClaim bus_claim = host::instance::BusClaim::kPrimary;
  host::instance::LockClaim lock_claim = host::instance::LockClaim::kTaken;
  // Must be filled before run_loop(), which iterates over this vector: a step that appended to it
  // could invalidate the iteration.
  std::vector<std::function<void()>> steps;

  std::vector<std::string> journal;
  // What the runtime asked about other starts, apart from the journal of the run itself.
  std::vector<std::string> instance_journal;
  // What the runtime asked of the sandbox, and what trying it finds.
  std::vector<std::string> sandbox_journal;
  // Left alone, both results are the same empty success that start() returns; a test assigns a
  // failure to see how the runtime takes it.
  support::Result<void> sandbox_trial;
  support::Result<void> sandbox_confinement;
  std::vector<std::string> scripts_run;  // "<label> <script>"
  // For each load asked of a window, how many scripts had run when it was asked.
  std::vector<std::size_t> scripts_run_at_loads;
  std::map<std::string, host::SchemeHandler> schemes;
  std::map<std::string, Window*> windows;
  std::map<std::string, host::WindowEvents*> events;
  std::map<std::string, bool> controlled_by_automation;
  std::map<std::string, std::vector<std::string>> document_start_scripts;
  std::map<std::string, host::WindowPlacement> placements;
  struct Icon {
    std::string name;
    bool has_pixels = false;
  };
  std::map<std::string, Icon> icons;
  std::string port_name;
  host::Task system_quit;
  host::Task network_available;
  host::Task network_process_ended;
  // Timers are run by the test: none fires by itself.
  using Timer = std::pair<std::chrono::milliseconds, host::Task>;
  std::vector<Timer> timers;
  // What the runtime runs when a later start hands over; empty unless it listens.
  host::Task activation;
  // What the runtime runs when the session bus closes; empty unless it listens.
  host::Task session_bus_closed;
  bool loop_running = false;

 private:
  struct Posted {
    std::mutex mutex;
    std::deque<host::Task> tasks;
  };
  std::shared_ptr<Posted> posted_ = std::make_shared<Posted>();
  // The main thread is whichever thread constructs the backend, so a test has to construct it on
  // the thread that calls run_loop().
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::deque<host::Task> turn_ends_;
  std::deque<host::Task> turns_;
};

}  // namespace testing_support
