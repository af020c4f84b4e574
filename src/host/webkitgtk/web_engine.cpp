#include "host/webkitgtk/web_engine.hpp"

#include <malloc.h>

#include <algorithm>

#include "host/glib/session_bus.hpp"
#include "host/loop_fault.hpp"
#include "host/webkitgtk/sandbox_trial.hpp"
#include "host/webkitgtk/scheme_request.hpp"
#include "support/private_files.hpp"
#include "support/startup_mark.hpp"

namespace host::webkitgtk {
namespace {

// Downloads are refused wherever the engine starts one: nothing is saved, nothing shown.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

}  // namespace

void ScriptHeaps::remember(WebKitJavascriptResult* result) {
  // The collect call takes the context's C handle, which only this accessor gives.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_javascript_result_get_global_context(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr ||
      std::ranges::any_of(contexts_, [&](const auto& kept) { return kept.get() == context; })) {
    return;
  }
  contexts_.emplace_back(JSGlobalContextRetain(context));
}

void ScriptHeaps::release() {
  for (const GlobalContextPtr& context : contexts_) {
    JSGarbageCollect(context.get());
  }
  contexts_.clear();
  malloc_trim(0);
}

WebEngine::~WebEngine() {
  if (automation_view_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(automation_view_),
                                 reinterpret_cast<gpointer*>(&automation_view_));
  }
}

// The engine hands every web process the user's whole cache folder, read-write, as GLib names
// it (for the libraries' caches: fonts, shaders, media plugins). GLib is pointed at a folder of
// the program's own before anything asks it, so that folder is all the sandbox sees of it;
// the website data folders stay where they were.
support::Result<void> WebEngine::confine_web_processes(const std::string& cache_subfolder) {
  user_cache_folder_ = user_cache_folder_from_environment();
  const support::GCharPtr own(
      g_build_filename(user_cache_folder_.c_str(), cache_subfolder.c_str(), nullptr));
  std::string folder = own.get();
  // The engine binds it only when it exists; one under a cache folder that is not the user's
  // own and private (a file, a link) is left alone, as the website data is, and a folder of
  // this run's own stands in.
  if (!support::make_private_folder(folder)) {
    GError* error = nullptr;
    const support::GCharPtr fresh(g_dir_make_tmp("tessaline-libraries-XXXXXX", &error));
    if (!fresh) {
      const support::GErrorPtr owned(error);
      return support::fail(std::string("no folder for the libraries' caches: ") + owned->message);
    }
    folder = fresh.get();
  }
  g_setenv("XDG_CACHE_HOME", folder.c_str(), TRUE);
  if (g_strcmp0(g_get_user_cache_dir(), folder.c_str()) != 0) {
    return support::fail("the user's cache folder was read before it could be narrowed");
  }
  // Confined, a web process is handed the address of the engine's proxy of the accessibility
  // bus whether or not there is a bus to proxy; with no session bus it would warn on every
  // start. Unconfined it is then handed none, so here too.
  if (!glib::session_bus_reachable()) g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
  confined_ = true;
  return {};
}

std::vector<std::string> WebEngine::website_data_folders() const {
  std::vector<std::string> folders;
  const char* cache =
      user_cache_folder_.empty() ? g_get_user_cache_dir() : user_cache_folder_.c_str();
  for (const char* base : {g_get_user_data_dir(), cache}) {
    const support::GCharPtr folder(g_build_filename(base, data_folder_.c_str(), nullptr));
    folders.emplace_back(folder.get());
  }
  return folders;
}

void WebEngine::keep_cookies(const std::string& file) {
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context()),
                                               file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void WebEngine::refuse_downloads() {
  download_handler_ = g_signal_connect(context(), "download-started",
                                       G_CALLBACK(guarded_callback<on_download_started>), nullptr);
}

void WebEngine::check_spelling(const std::vector<std::string>& dictionaries) {
  // No language of the desktop's to check in: the engine would pick one itself.
  if (dictionaries.empty()) return;
  support::startup_mark("spelling-asked");
  std::vector<const gchar*> names;
  for (const std::string& name : dictionaries) names.push_back(name.c_str());
  names.push_back(nullptr);
  // The engine loads each dictionary that is installed, through enchant, and skips the rest
  // without a word.
  webkit_web_context_set_spell_checking_languages(context(), names.data());
  webkit_web_context_set_spell_checking_enabled(context(), TRUE);
  support::startup_mark("spelling-set");
}

void WebEngine::register_scheme(std::string_view scheme, const SchemeHandler& handler) {
  context();
  webkitgtk::register_scheme(*this, scheme, handler);
}

void WebEngine::allow_automation(const AutomationIdentity& identity) {
  automation_identity_ = identity;
  webkit_web_context_set_automation_allowed(context(), TRUE);
  automation_handler_ = g_signal_connect(context(), "automation-started",
                                         G_CALLBACK(guarded_callback<on_automation_started>), this);
}

void WebEngine::view_made(WebKitWebView* view, bool controlled_by_automation) {
  if (!controlled_by_automation || automation_view_ != nullptr) return;
  automation_view_ = view;
  g_object_add_weak_pointer(G_OBJECT(automation_view_),
                            reinterpret_cast<gpointer*>(&automation_view_));
}

void WebEngine::disconnect_signals() {
  if (download_handler_ != 0) {
    g_signal_handler_disconnect(context(), download_handler_);
    download_handler_ = 0;
  }
  if (automation_handler_ != 0) {
    g_signal_handler_disconnect(context(), automation_handler_);
    automation_handler_ = 0;
  }
  if (automation_session_) {
    g_signal_handlers_disconnect_by_data(automation_session_.get(), this);
    automation_session_.reset();
  }
}

// The engine would name its folders after the program name, which is the desktop identity;
// the data stays where the package name puts it.
WebKitWebContext* WebEngine::context() {
  if (!context_) {
    const std::vector<std::string> folders = website_data_folders();
    const auto data =
        support::adopt(in_memory_ ? webkit_website_data_manager_new_ephemeral()
                                  : webkit_website_data_manager_new(
                                        "base-data-directory", folders[0].c_str(),
                                        "base-cache-directory", folders[1].c_str(), nullptr));
    context_ = support::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    // Before the first web process: the engine reads it when it starts one.
    if (confined_) webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  }
  return context_.get();
}

// A client asked for a session: it is told the program's name and version, and every browsing
// context it asks for is the automated window's view.
void WebEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
  auto* self = static_cast<WebEngine*>(data);
  const AutomationIdentity& identity = self->automation_identity_;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity.application_name.c_str());
  webkit_application_info_set_version(info, identity.major, identity.minor, identity.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  if (self->automation_session_) {
    g_signal_handlers_disconnect_by_data(self->automation_session_.get(), self);
  }
  self->automation_session_ = support::retain(session);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK((guarded_callback<on_create_web_view, nullptr>)), self);
}

WebKitWebView* WebEngine::on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebEngine*>(data)->automation_view_;
}

}  // namespace host::webkitgtk
