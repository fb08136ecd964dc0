// Owners for GLib objects held beyond one scope (g_autoptr covers the rest), and the one place
// where a GError becomes text.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace quorvane::update {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

inline std::string take_error_text(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace quorvane::update
