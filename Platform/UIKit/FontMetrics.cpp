/*
 * Keeps the process-wide font metrics. An installed override wins if there is one; otherwise a
 * default is built once on first use, FreeType when it loads and fixed metrics otherwise.
 */
#include "FontMetrics.h"

#include <mutex>

#include "FixedFontMetrics.h"
#include "Foundation/Singleton.h"
#include "FreeTypeFontMetrics.h"

namespace {
std::mutex gFontMetricsMutex;
std::shared_ptr<FontMetrics> gInstalled;
std::shared_ptr<FontMetrics> gDefault;

// Clears only the override; the default that was already built is kept and returned again.
const GlobalStateReset kFontMetricsReset(ResetStage::Settings, [] {
    std::lock_guard lock(gFontMetricsMutex);
    gInstalled.reset();
});
}  // namespace

std::shared_ptr<FontMetrics> FontMetrics::shared() {
    std::lock_guard lock(gFontMetricsMutex);
    if (gInstalled) return gInstalled;
    if (!gDefault) {
        auto ft = FreeTypeFontMetrics::create();
        if (ft)
            gDefault = ft;
        else
            gDefault = std::make_shared<FixedFontMetrics>();
    }
    return gDefault;
}

void FontMetrics::setShared(std::shared_ptr<FontMetrics> metrics) {
    std::lock_guard lock(gFontMetricsMutex);
    gInstalled = std::move(metrics);
}
