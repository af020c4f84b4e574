#include "host/gtk/web_engine.hpp"

#include <malloc.h>

#include <algorithm>

namespace host::gtk {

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

}  // namespace host::gtk
