/*
 * Loads libmpv on demand with dlopen and resolves the functions the player calls into one table. A
 * single global loader, guarded by a mutex, caches its answer (a table, or nullptr with an error)
 * until the names change. Tables are kept per library handle for the whole process, so a pointer
 * handed out once stays valid across name changes and resets. answered is atomic so it can be read
 * without the lock.
 */
#include "MediaPlayer/MPVLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Foundation/Singleton.h"

namespace detail {
namespace {

// Tried in this order, the versioned soname first.
const std::vector<std::string> kDefaultNames{"libmpv.so.2", "libmpv.so"};

// dlerror clears its message when read, so each failure must be read once; the fallback covers the
// case of no pending message.
std::string lastDLError(const std::string& fallback) {
    const char* error = dlerror();
    return error ? error : fallback;
}

struct Loader {
    std::mutex mutex;
    std::vector<std::string> names = kDefaultNames;
    // Empty until tried with the current names.
    std::optional<const MPVLibrary*> answer;
    std::atomic<bool> answered{false};
    std::string error;
    // One table per library handle, never freed: players keep pointing at it.
    std::map<void*, std::unique_ptr<const MPVLibrary>> tables;

    // Only names that fail to open move on to the next one, keeping the first such error as the
    // reason. A library that opens but lacks a function ends the search with that error.
    const MPVLibrary* load() {
        std::string firstError;
        for (const auto& name : names) {
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                if (firstError.empty()) firstError = lastDLError(name + ": cannot be opened");
                continue;
            }
            // dlopen of a library already open returns the same handle with its count raised, so
            // the extra reference is released.
            if (auto it = tables.find(handle); it != tables.end()) {
                dlclose(handle);  // the table holds it open already
                return it->second.get();
            }
            auto table = std::make_unique<MPVLibrary>();
            if (auto missing = resolve(handle, *table)) {
                error = *missing;
                dlclose(handle);
                return nullptr;
            }
            return tables.emplace(handle, std::move(table)).first->second.get();
        }
        // Every name failed to open; the first failure becomes the reason.
        error = firstError.empty() ? "no library name to load" : firstError;
        return nullptr;
    }

    // Fills the table; the dynamic loader's reason when a function is missing.
    static std::optional<std::string> resolve(void* handle, MPVLibrary& t) {
        std::optional<std::string> missing;
        // After the first missing symbol the rest are skipped, so the reason names that first one.
        // dlerror is cleared before each dlsym so an earlier message is never reported.
        auto bind = [&]<typename F>(F& slot, const char* symbol) {
            if (missing) return;
            dlerror();
            slot = reinterpret_cast<F>(dlsym(handle, symbol));
            if (!slot) missing = lastDLError(std::string("no function ") + symbol);
        };
        bind(t.create, "mpv_create");
        bind(t.initialize, "mpv_initialize");
        bind(t.terminate_destroy, "mpv_terminate_destroy");
        bind(t.set_option_string, "mpv_set_option_string");
        bind(t.request_log_messages, "mpv_request_log_messages");
        bind(t.observe_property, "mpv_observe_property");
        bind(t.set_wakeup_callback, "mpv_set_wakeup_callback");
        bind(t.set_property_async, "mpv_set_property_async");
        bind(t.set_property_string, "mpv_set_property_string");
        bind(t.get_property, "mpv_get_property");
        bind(t.command, "mpv_command");
        bind(t.command_async, "mpv_command_async");
        bind(t.wait_event, "mpv_wait_event");
        bind(t.error_string, "mpv_error_string");
        bind(t.render_context_create, "mpv_render_context_create");
        bind(t.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        bind(t.render_context_update, "mpv_render_context_update");
        bind(t.render_context_render, "mpv_render_context_render");
        bind(t.render_context_free, "mpv_render_context_free");
        return missing;
    }
};

Loader gLoader;

// A settings reset restores the default names and forgets the cached answer.
const GlobalStateReset kNamesReset(ResetStage::Settings, [] { setMPVLibraryNames({}); });

}  // namespace

const MPVLibrary* mpvLibrary(std::string* error) {
    std::lock_guard lock(gLoader.mutex);
    // The first call after a name change loads while holding the lock, so concurrent callers wait
    // and all get the same answer.
    if (!gLoader.answer) {
        gLoader.answer = gLoader.load();
        gLoader.answered = true;
    }
    // *error is written only on failure and only when a pointer is given.
    if (!*gLoader.answer && error) *error = gLoader.error;
    return *gLoader.answer;
}

bool mpvLibraryAnswered() { return gLoader.answered; }

void setMPVLibraryNames(std::vector<std::string> names) {
    std::lock_guard lock(gLoader.mutex);
    // Clearing the answer makes the next mpvLibrary call load again; tables already made stay
    // valid.
    gLoader.names = names.empty() ? kDefaultNames : std::move(names);
    gLoader.answer.reset();
    gLoader.answered = false;
    gLoader.error.clear();
}

}  // namespace detail
