#pragma once
// The thread that parses and lays out web pages and decodes their pictures,
// so that no page holds up the main thread. Jobs run one at a time, in the
// order given; each hands back a block that runs on the main queue. A reset
// (and so the program's stop) drops the jobs not yet started and the answers
// of the one running: that one finishes on its own, bounded by the page
// budgets, touching only what it was handed. The thread is never joined, so a
// job under way never holds up the end of the program.
#include <functional>

namespace detail {

// work runs on the page thread; the block it answers (if any) then runs on
// the main queue, unless a reset came in between.
void runPageWork(std::function<std::function<void()>()> work);

}  // namespace detail
