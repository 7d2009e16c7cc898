#pragma once
// Process-wide state and the one way to reset it.
//
// Whatever outlives the objects the application owns (+shared singletons,
// caches, registries, once-only registrations, queued work, the platform's
// settings and the seams tests replace) joins one registry, so the process
// can be brought back to its start:
//   resetAllSingletons()  the application's own state goes, as if the program
//                         started again in the same world: a test's restart,
//                         and the program's exit.
//   resetGlobalState()    that, then the world as well: every setting and
//                         seam back to its default (between tests).
// Ways in:
//   SharedInstance<T>::get()          a +shared singleton, made on first use.
//   detail::registerSingletonReset()  state made on first use: the reset runs
//                                     once, at the next reset, newest first.
//   GlobalStateReset (a static)       state that always exists: its reset runs
//                                     at every reset of its stage.
//   OnceFlag / dispatch_once_t        a once-only step (a registration into
//                                     state that a reset clears) that runs
//                                     again after a reset.
// A reset runs on the main thread: singletons newest first, then the stages in
// order; state made again meanwhile (a destructor reaching a +shared) is
// dropped in another round.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

enum class ResetStage {
    Threads,   // work on other threads, which may still post to the main queue: stopped or waited for
    MainLoop,  // the main run loop's queued blocks and timers
    State,     // what the platform keeps for the application: caches, registries, observers, flags
    Settings,  // the world around it: device, clock, sandbox, servers, seams, the outside clients' records
};

namespace detail {
// Runs `reset` once, at the next reset (after the singletons made later).
void registerSingletonReset(std::function<void()> reset);
}  // namespace detail

// Drops the application's state: singletons, queued work, the platform's
// caches and registries; settings and seams stay. The next shared() makes a
// new singleton.
void resetAllSingletons();
// resetAllSingletons(), then every setting and seam back to its default.
void resetGlobalState();
// Counts the resets so far; once-only steps run again when it changes.
std::uint64_t globalResetGeneration();

// A reset of state that always exists, run at every reset that reaches its
// stage. Define it at namespace scope, next to the state:
//   const GlobalStateReset kFooReset(ResetStage::State, [] { ...; });
class GlobalStateReset {
public:
    GlobalStateReset(ResetStage stage, std::function<void()> reset);
    GlobalStateReset(const GlobalStateReset&) = delete;
    GlobalStateReset& operator=(const GlobalStateReset&) = delete;
};

// std::once_flag that a reset re-arms, for registrations into state a reset
// clears (nibs, cell classes). A step running on one thread holds back the
// others until it is done; a step that throws runs again at the next call.
class OnceFlag {
public:
    template <typename F>
    void call(F&& step) {
        std::lock_guard lock(_mutex);
        const auto generation = globalResetGeneration();
        if (_doneIn == generation) return;
        step();
        _doneIn = generation;
    }

private:
    std::mutex _mutex;
    std::uint64_t _doneIn = 0;
};

// Usage: static std::shared_ptr<Foo> shared() { return SharedInstance<Foo>::get(); }
template <typename T>
class SharedInstance {
public:
    static std::shared_ptr<T> get() {
        std::lock_guard lock(mutex());
        auto& slot = instance();
        if (!slot) {
            slot = std::make_shared<T>();
            detail::registerSingletonReset([] {
                std::shared_ptr<T> old;
                {
                    std::lock_guard l(mutex());
                    old.swap(instance());
                }
            });
        }
        return slot;
    }

private:
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
    static std::shared_ptr<T>& instance() {
        static std::shared_ptr<T> p;
        return p;
    }
};
