#pragma once
// Reads a zip archive with minizip and extracts it into a folder. Only plain
// files and folders whose paths stay inside the target are written: an
// absolute path, a ".." component, a link or any other special entry makes the
// whole archive unsafe, and nothing is extracted from it. Limits on the
// unpacked size of each file and of the whole archive stop an archive that
// would unpack to far more than it should.
#include <cstdint>
#include <limits>
#include <string>

#include <minizip/unzip.h>

enum class ZipArchiveError {
    None,
    NotOpen,      // no archive is open
    CannotOpen,   // missing file or not a zip archive
    Damaged,      // unreadable entry, bad checksum
    UnsafeEntry,  // an entry would leave the target or is not a plain file or folder
    WriteFailed,  // the target could not be written
    TooLarge,     // a file or the whole archive unpacks to more than the limits allow
};

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive, closing any one opened before.
    bool UnzipOpenFile(const std::string& zipFile);
    // Unpacked bytes allowed for one file and for the whole archive; none by
    // default. The sizes an archive declares are checked before anything is
    // written, the bytes actually unpacked while writing.
    void setMaximumFileSize(std::uint64_t bytes) { _maxFileSize = bytes; }
    void setMaximumTotalSize(std::uint64_t bytes) { _maxTotalSize = bytes; }

    // Checks every entry first, then extracts them all into `path`
    // (created when missing). overwrite = false keeps files already there.
    // A file that fails while being written is removed.
    bool UnzipFileTo(const std::string& path, bool overwrite);
    // Closes the archive; true when it was open and closed cleanly.
    bool UnzipCloseFile();

    bool isOpen() const { return _unzFile != nullptr; }
    ZipArchiveError lastError() const { return _lastError; }
    // The entry that made the archive unsafe or damaged, when known.
    const std::string& failedEntry() const { return _failedEntry; }
    // With WriteFailed: the system's error (errno), when one was given.
    int lastSystemError() const { return _systemError; }
    // The last error said for a log: what failed, the entry and the system's
    // reason where known.
    std::string lastErrorDescription() const;

    // True when an entry name is a relative path without "." or ".." components.
    static bool isSafeEntryName(const std::string& name);

private:
    bool fail(ZipArchiveError error, std::string entry = {}, int systemError = 0);
    bool checkEntries();
    bool extractCurrent(const std::string& root, bool overwrite, std::uint64_t& unpacked);

    unzFile _unzFile = nullptr;
    std::uint64_t _maxFileSize = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t _maxTotalSize = std::numeric_limits<std::uint64_t>::max();
    ZipArchiveError _lastError = ZipArchiveError::None;
    std::string _failedEntry;
    int _systemError = 0;
};
