#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/backend.hpp"
#include "host/runtime.hpp"

namespace testing_support {

// A backend without a display: it records what the runtime asks for, runs `ready` as the loop
// starts, and then runs the steps a test scripted, as the toolkit would deliver them.
class FakeBackend final : public host::Backend {
 public:
  struct Window final : host::BackendWindow {
    Window(FakeBackend& backend, std::string label) : backend(backend), label(std::move(label)) {}
    void request_close() override { backend.journal.push_back("close " + label); }
    void destroy() override { backend.journal.push_back("destroy " + label); }
    void minimize() override { backend.journal.push_back("minimize " + label); }
    void toggle_maximized() override { backend.journal.push_back("maximize " + label); }
    void toggle_fullscreen() override { backend.journal.push_back("fullscreen " + label); }
    void edit(host::EditCommand) override { backend.journal.push_back("edit " + label); }
    void show_about(const host::menu::AboutData& about) override {
      backend.journal.push_back("about " + label + " " + about.name.value_or("?"));
    }
    FakeBackend& backend;
    std::string label;
  };

  support::Result<void> start(const host::ProgramIdentity& identity) override {
    journal.push_back("start " + identity.program_name + " " + identity.application_name + " " +
                      identity.data_folder);
    if (fail_start) return support::fail("no display");
    return {};
  }
  std::vector<std::string> website_data_folders() const override { return data_folders; }
  void keep_cookies(const std::string& file) override { journal.push_back("cookies " + file); }
  void refuse_downloads() override { journal.push_back("refuse downloads"); }
  void allow_automation(const host::AutomationIdentity& identity) override {
    journal.push_back("automation " + identity.application_name + " " +
                      std::to_string(identity.major) + "." + std::to_string(identity.minor) + "." +
                      std::to_string(identity.patch));
  }
  void register_scheme(std::string_view scheme, host::SchemeHandler handler) override {
    schemes.emplace(std::string(scheme), std::move(handler));
  }
  support::Result<std::unique_ptr<host::BackendWindow>> create_window(
      const host::WindowRequest& request, host::Runtime& runtime) override {
    journal.push_back("window " + request.config.label + " " + request.location.text());
    if (fail_window) return support::fail("the web engine made none");
    this->runtime = &runtime;
    controlled_by_automation[request.config.label] = request.controlled_by_automation;
    auto window = std::make_unique<Window>(*this, request.config.label);
    windows[request.config.label] = window.get();
    return std::unique_ptr<host::BackendWindow>(std::move(window));
  }
  host::menu::Menu native_menu(host::menu::Menu model) const override { return model; }
  void on_quit_request(std::function<void()> quit) override { system_quit = std::move(quit); }
  void run_loop(std::function<void()> ready) override {
    loop_running = true;
    ready();
    for (auto& step : steps) {
      if (!loop_running) break;
      step();
    }
    journal.push_back(loop_running ? "loop ran out" : "loop ended");
    loop_running = false;
  }
  void quit_loop() override { loop_running = false; }

  std::vector<std::string> data_folders;
  bool fail_start = false;
  bool fail_window = false;
  std::vector<std::function<void()>> steps;

  std::vector<std::string> journal;
  std::map<std::string, host::SchemeHandler> schemes;
  std::map<std::string, Window*> windows;
  std::map<std::string, bool> controlled_by_automation;
  std::function<void()> system_quit;
  host::Runtime* runtime = nullptr;
  bool loop_running = false;
};

}  // namespace testing_support
