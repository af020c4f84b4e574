#pragma once

#include <glib-object.h>

#include <memory>

// Owning pointers for GLib and GObject references: the one place their release is written.
namespace support {

// A stateless deleter that hands the pointer to `Release`.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

// Owns a `T*` and releases it with `Release`.
template <class T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

namespace detail {
inline void free_string_list(GSList* list) {
  g_slist_free_full(list, g_free);
}
}  // namespace detail

template <class T>
using GObjectPtr = Handle<T, g_object_unref>;
using GCharPtr = Handle<gchar, g_free>;
using GErrorPtr = Handle<GError, g_error_free>;
using GBytesPtr = Handle<GBytes, g_bytes_unref>;
using GVariantPtr = Handle<GVariant, g_variant_unref>;
using GUriPtr = Handle<GUri, g_uri_unref>;
using GSourcePtr = Handle<GSource, g_source_unref>;
// A list of strings owned along with the list.
using GStringListPtr = Handle<GSList, detail::free_string_list>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference (sinking a floating one) and owns it.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

}  // namespace support
