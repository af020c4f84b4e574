#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/backend.hpp"
#include "host/webkitgtk/network_process.hpp"
#include "support/error.hpp"
#include "support/glib_handle.hpp"

namespace host::webkitgtk {

// The program's web views and the windows they belong to, for engine requests that name only a
// view.
class ViewDirectory {
 public:
  void add(WebKitWebView* view, std::string window) { windows_[view] = std::move(window); }
  void remove(WebKitWebView* view) { windows_.erase(view); }
  // The label of the view's window; empty for a view that is none of the program's.
  std::string window_of(WebKitWebView* view) const {
    const auto found = windows_.find(view);
    return found != windows_.end() ? found->second : std::string();
  }

 private:
  std::unordered_map<WebKitWebView*, std::string> windows_;
};

// The engine hands each port message over as a value in a script context of this process, and
// its text stays in that context's heap until the heap is collected, which the engine may put
// off for seconds. The contexts that received large messages are kept here until the next
// release collects them.
class ScriptHeaps {
 public:
  void remember(WebKitJavascriptResult* result);
  // The engine collects the heaps that held large input, and the C allocator returns its free
  // pages (of every thread's arena) to the system.
  void release();

 private:
  using GlobalContextPtr = support::Handle<OpaqueJSContext, JSGlobalContextRelease>;
  std::vector<GlobalContextPtr> contexts_;
};

// What every window of the program shares: the web context its views live in, with its website
// data, schemes, downloads and automation, the directory of views, the script heaps to collect
// and the watch on the context's network process. The same for any toolkit the engine's views
// are shown in.
class WebEngine {
 public:
  WebEngine() = default;
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;
  ~WebEngine();

  // The folder, under the user's data and cache folders, that the website data is kept in.
  void name_data_folder(std::string folder) { data_folder_ = std::move(folder); }
  support::Result<void> confine_web_processes(const std::string& cache_subfolder);
  std::vector<std::string> website_data_folders() const;
  void keep_cookies(const std::string& file);
  void keep_website_data_in_memory() { in_memory_ = true; }
  void refuse_downloads();
  // Checks spelling in editable fields in these dictionaries, those of them that are installed.
  void check_spelling(const std::vector<std::string>& dictionaries);
  void register_scheme(std::string_view scheme, const SchemeHandler& handler);
  void allow_automation(const AutomationIdentity& identity);
  // A window's view was made; the first one an automation client may drive is the one every
  // session gets.
  void view_made(WebKitWebView* view, bool controlled_by_automation);
  // The loop has ended: the context's signals reach none of the program's handlers any more.
  void disconnect_signals();

  // Made at first use, once the runtime has made the website data folders private.
  WebKitWebContext* context();

  ViewDirectory views;
  ScriptHeaps heaps;
  NetworkProcessWatch network_process;

 private:
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);

  std::string data_folder_;
  // The user's cache folder as it was before the web processes were confined; empty until then.
  std::string user_cache_folder_;
  bool confined_ = false;
  bool in_memory_ = false;
  gulong download_handler_ = 0;
  AutomationIdentity automation_identity_;
  gulong automation_handler_ = 0;
  support::GObjectPtr<WebKitAutomationSession> automation_session_;
  // The view an automation session drives; cleared when the view goes.
  WebKitWebView* automation_view_ = nullptr;
  // Last, so it goes first: its scheme handlers point into this object.
  support::GObjectPtr<WebKitWebContext> context_;
};

}  // namespace host::webkitgtk
