#pragma once
// A disk that fills up under the writers of received bytes (downloads,
// unpacked archives): their files take `room` more bytes, then every write
// fails with ENOSPC, as on a full file system (what fits of a write is
// written first). For as long as the object lives.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include <sys/types.h>
#include <unistd.h>

#include "Foundation/FileWrite.h"

class FullDisk {
public:
    explicit FullDisk(std::uint64_t room) {
        roomLeft() = room;
        SetFileWriteFunction(&write);
    }
    ~FullDisk() { SetFileWriteFunction(nullptr); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    static std::atomic<std::uint64_t>& roomLeft() {
        static std::atomic<std::uint64_t> room{0};
        return room;
    }
    // On the thread of the writer: a network thread, an unpacking worker.
    static ssize_t write(int fd, const void* data, size_t size, off_t offset) {
        const auto fits = static_cast<size_t>(std::min<std::uint64_t>(size, roomLeft()));
        if (fits == 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = ::pwrite(fd, data, fits, offset);
        if (written > 0) roomLeft() -= static_cast<std::uint64_t>(written);
        return written;
    }
};
