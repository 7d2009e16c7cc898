#pragma once
// Received bytes reach their files (downloads, unpacked archives, pictures
// kept on disk) through one write, which tests replace to fill the disk.
#include <cstddef>

#include <sys/types.h>

// Writes at an offset as pwrite does: what fits first, then -1 with errno.
using FileWriteFunction = ssize_t (*)(int fd, const void* data, size_t size, off_t offset);
// Replaces the write for every writer of received bytes, on whatever thread
// it runs; nullptr restores pwrite.
void SetFileWriteFunction(FileWriteFunction write);

// Writes the bytes at `offset`, again after an interrupted call. Returns the
// bytes written: fewer than `size` only when the system refused the rest,
// with errno saying why.
std::size_t WriteFileAt(int fd, const void* data, std::size_t size, off_t offset);
