#pragma once
// At most once every two days, drops every downloaded file that is missing or
// too small to be a whole video, clears its downloaded flag and announces it.
#include <memory>
#include <string_view>

inline constexpr std::string_view kLastCleanupCheckDate = "kLastCleanupCheckDate";
inline constexpr double kCleanupInterval = 172800;

class CleanupManager : public std::enable_shared_from_this<CleanupManager> {
public:
    static std::shared_ptr<CleanupManager> shared();

    // Starts a run when none has ended yet, when the last one ended two days
    // ago or earlier, or when its stored date lies in the future.
    void cleanup();
    // The run itself; ignored while one is under way.
    void startCleaning();

    bool isCleaningInProgress() const { return _cleaningInProgress; }

private:
    bool _cleaningInProgress = false;
};
