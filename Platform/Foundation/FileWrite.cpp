/*
 * Writes a byte range at an offset through a write function that can be swapped atomically, or
 * pwrite when none is set, calling again until every byte lands or the system refuses.
 */
#include "Foundation/FileWrite.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace {
std::atomic<FileWriteFunction> gWrite{nullptr};
}  // namespace

void SetFileWriteFunction(FileWriteFunction write) { gWrite = write; }

std::size_t WriteFileAt(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        // Read anew on each pass, so a replacement set during a long write applies from the next
        // chunk on.
        const auto write = gWrite.load();
        const ssize_t w =
            (write ? write : ::pwrite)(fd, bytes + written, size - written, offset + static_cast<off_t>(written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write that takes nothing and says nothing is a full disk.
            if (w == 0) errno = ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(w);
    }
    return written;
}
