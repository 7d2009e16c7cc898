/*
 * Routes every log line through one process-wide sink under a mutex, or to standard error plus a
 * newline when none is set; replacing the sink takes the same mutex.
 */
#include "NSLog.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

LogSink setLogSink(LogSink newSink) {
    std::lock_guard lock(sinkMutex());
    LogSink old = std::move(sink());
    sink() = std::move(newSink);
    return old;
}

void detail::writeLogLine(std::string_view line) {
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}
