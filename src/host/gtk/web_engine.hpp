#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit2.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "host/gtk/network_process.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {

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

// What every window of the program shares: the web context its views live in, the directory
// of views, the script heaps to collect and the watch on the context's network process.
struct WebEngine {
  WebKitWebContext* context = nullptr;
  ViewDirectory views;
  ScriptHeaps heaps;
  NetworkProcessWatch network_process;
};

}  // namespace host::gtk
