#pragma once
// libmpv, loaded when the first movie is prepared rather than linked: the
// player pulls in some two hundred shared libraries (codecs, filters, fonts,
// TLS) that a program which never plays a movie should not map. mpv's own
// headers give the types and the functions' signatures.
#include <mpv/client.h>
#include <mpv/render.h>

#include <string>
#include <vector>

namespace detail {

// The functions the movie player calls, resolved once.
struct MPVLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_set_property_string) set_property_string = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
};

// Loads libmpv on the first call, from any thread, and answers its functions;
// nullptr when the library or one of its functions cannot be found, with the
// reason in *error. The answer stands until the names below change (or a
// reset); a loaded library stays loaded and its table valid for the process.
const MPVLibrary* mpvLibrary(std::string* error = nullptr);
// Whether mpvLibrary() answers at once (it was tried with the current names).
bool mpvLibraryAnswered();

// The file names tried in order, by the soname first; empty restores them.
// A test seam: a reset of the settings restores them as well.
void setMPVLibraryNames(std::vector<std::string> names);

}  // namespace detail
