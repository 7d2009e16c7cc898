/*
 * Validates a whole zip archive before extracting it, then writes each entry under a target
 * folder. UnzipOpenFile opens the minizip handle that the other members share. UnzipFileTo first
 * runs checkEntries over every entry (names, entry kinds, encryption, declared sizes) and only
 * then walks the entries again with extractCurrent. Failures go through fail, which records the
 * error kind, entry name and errno for lastError and lastErrorDescription. Files from entries
 * written before a later failure stay on disk; only the file being written is removed.
 */
#include "Services/Zip/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <minizip/ioapi.h>

#include "Foundation/FileWrite.h"

namespace fs = std::filesystem;

namespace {

// Host-system values in the high byte of "version made by"; for these hosts the high 16 bits of
// the external attributes carry a Unix mode.
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostMacOS = 19;
// The MS-DOS directory attribute in the external attributes, and bit 0 of the general-purpose
// flag, which marks an encrypted entry.
constexpr unsigned long kMSDOSDirectory = 0x10;
constexpr unsigned long kFlagEncrypted = 0x1;

struct EntryInfo {
    std::string name;
    unz_file_info64 info{};
};

// The first call only learns the name length. The second fills a buffer one byte longer, and the
// name is then taken by that length, so an embedded NUL survives for isSafeEntryName to reject.
bool currentEntry(unzFile file, EntryInfo& entry) {
    if (unzGetCurrentFileInfo64(file, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::vector<char> name(entry.info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(file, &entry.info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    entry.name.assign(name.data(), entry.info.size_filename);
    return true;
}

bool hasUnixMode(const unz_file_info64& info) {
    unsigned host = (info.version >> 8) & 0xff;
    // A zero high half means no mode was stored, so the DOS attributes decide instead.
    return (host == kHostUnix || host == kHostMacOS) && (info.external_fa >> 16) != 0;
}

bool isDirectoryEntry(const EntryInfo& entry) {
    // A trailing slash marks a folder whatever the attributes say.
    if (!entry.name.empty() && entry.name.back() == '/') return true;
    if (hasUnixMode(entry.info)) return S_ISDIR(static_cast<mode_t>(entry.info.external_fa >> 16));
    return (entry.info.external_fa & kMSDOSDirectory) != 0;
}

// minizip's own file functions, except that the archive is opened close-on-exec.
voidpf ZCALLBACK openForReading(voidpf /*opaque*/, const void* filename, int mode) {
    // Any mode other than plain reading is refused, so minizip gets no handle for writing through
    // this table.
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return std::fopen(static_cast<const char*>(filename), "rbe");
}

// Only plain files and folders; links, devices and pipes are refused.
bool isPlainEntry(const EntryInfo& entry) {
    if (!hasUnixMode(entry.info)) return true;
    auto mode = static_cast<mode_t>(entry.info.external_fa >> 16);
    // With no file-type bits the entry states no type, and it is treated as a plain file.
    if ((mode & S_IFMT) == 0) return true;
    return S_ISREG(mode) || S_ISDIR(mode);
}

}  // namespace

ZipArchive::~ZipArchive() { UnzipCloseFile(); }

// Always returns false, so a caller can record the error and leave in one statement.
bool ZipArchive::fail(ZipArchiveError error, std::string entry, int systemError) {
    _lastError = error;
    _failedEntry = std::move(entry);
    _systemError = systemError;
    return false;
}

std::string ZipArchive::lastErrorDescription() const {
    // Only damaged, unsafe, too-large and write errors append the entry. The errno text is added
    // only for write failures with a nonzero code.
    const std::string entry = _failedEntry.empty() ? std::string() : " (" + _failedEntry + ")";
    switch (_lastError) {
        case ZipArchiveError::None:
            return "no error";
        case ZipArchiveError::NotOpen:
            return "no archive is open";
        case ZipArchiveError::CannotOpen:
            return "it is not a zip archive";
        case ZipArchiveError::Damaged:
            return "it is damaged" + entry;
        case ZipArchiveError::UnsafeEntry:
            return "an entry would leave its folder" + entry;
        case ZipArchiveError::TooLarge:
            return "it unpacks to more than the limits allow" + entry;
        case ZipArchiveError::WriteFailed:
            return "its files cannot be written" + entry +
                   (_systemError ? std::string(": ") + std::strerror(_systemError) : std::string());
    }
    // Reached only for a value outside the enumerators.
    return "it cannot be read";
}

bool ZipArchive::UnzipOpenFile(const std::string& zipFile) {
    UnzipCloseFile();
    // Errors left from an earlier archive are cleared so they don't describe this one.
    _lastError = ZipArchiveError::None;
    _failedEntry.clear();
    _systemError = 0;
    zlib_filefunc64_def files;
    fill_fopen64_filefunc(&files);
    files.zopen64_file = openForReading;
    _unzFile = unzOpen2_64(zipFile.c_str(), &files);
    if (!_unzFile) return fail(ZipArchiveError::CannotOpen);
    return true;
}

bool ZipArchive::UnzipCloseFile() {
    if (!_unzFile) return false;
    bool ok = unzClose(_unzFile) == UNZ_OK;
    _unzFile = nullptr;
    return ok;
}

bool ZipArchive::isSafeEntryName(const std::string& name) {
    // Components are split on '/', and only a component that is exactly ".." is rejected. "a/../b"
    // fails, while "..a", "a//b" and "dir/" pass. After a trailing slash the final empty component
    // sets start to size + 1, which ends the loop.
    if (name.empty() || name.front() == '/') return false;
    // Names are read by their stored length, so a NUL inside one would cut the name short for the
    // file system.
    if (name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool ZipArchive::checkEntries() {
    int status = unzGoToFirstFile(_unzFile);
    // An archive with no entries passes.
    if (status == UNZ_END_OF_LIST_OF_FILE) return true;
    std::uint64_t declared = 0;
    while (status == UNZ_OK) {
        EntryInfo entry;
        if (!currentEntry(_unzFile, entry)) return fail(ZipArchiveError::Damaged);
        if (!isSafeEntryName(entry.name) || !isPlainEntry(entry)) return fail(ZipArchiveError::UnsafeEntry, entry.name);
        if (entry.info.flag & kFlagEncrypted) return fail(ZipArchiveError::Damaged, entry.name);
        const std::uint64_t size = entry.info.uncompressed_size;
        // Comparing against the remaining allowance avoids overflowing declared + size. With a
        // total limit of 100 and 60 already declared, an entry of 50 exceeds the 40 left and
        // fails.
        if (size > _maxFileSize || size > _maxTotalSize - declared) return fail(ZipArchiveError::TooLarge, entry.name);
        declared += size;
        status = unzGoToNextFile(_unzFile);
    }
    // Any status other than end-of-list means the entries could not all be walked.
    if (status != UNZ_END_OF_LIST_OF_FILE) return fail(ZipArchiveError::Damaged);
    return true;
}

bool ZipArchive::extractCurrent(const std::string& root, bool overwrite, std::uint64_t& unpacked) {
    EntryInfo entry;
    if (!currentEntry(_unzFile, entry)) return fail(ZipArchiveError::Damaged);
    // Names were already checked for ".." components, so normalising only folds "." components and
    // repeated slashes.
    const fs::path target = (fs::path(root) / entry.name).lexically_normal();
    std::error_code ec;

    if (isDirectoryEntry(entry)) {
        fs::create_directories(target, ec);
        // A creation error is tolerated when the folder exists anyway.
        if (ec && !fs::is_directory(target)) return fail(ZipArchiveError::WriteFailed, entry.name, ec.value());
        return true;
    }

    fs::create_directories(target.parent_path(), ec);
    if (!fs::is_directory(target.parent_path())) return fail(ZipArchiveError::WriteFailed, entry.name, ec.value());
    // Whatever sits at the path (possibly a link left by someone else) is
    // replaced, never followed.
    auto existing = fs::symlink_status(target, ec);
    // symlink_status does not follow a link, so even a dangling link counts as something at the
    // path.
    if (fs::exists(existing) || fs::is_symlink(existing)) {
        // Without overwrite, the existing file is kept and the entry is skipped without error. A
        // folder where a file should go fails in either mode.
        if (!overwrite) return true;
        if (fs::is_directory(existing) || !fs::remove(target, ec))
            return fail(ZipArchiveError::WriteFailed, entry.name, ec.value());
    }

    if (unzOpenCurrentFile(_unzFile) != UNZ_OK) return fail(ZipArchiveError::Damaged, entry.name);
    // O_EXCL with O_NOFOLLOW makes the open fail if anything reappears at the path after the
    // removal, instead of writing through it.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is saved before closing the entry, which may change it.
        const int openError = errno;
        unzCloseCurrentFile(_unzFile);
        return fail(ZipArchiveError::WriteFailed, entry.name, openError);
    }
    std::array<char, 64 * 1024> buffer;
    bool ok = true;
    ZipArchiveError error = ZipArchiveError::None;
    int systemError = 0;
    std::uint64_t fileSize = 0;
    for (;;) {
        int read = unzReadCurrentFile(_unzFile, buffer.data(), static_cast<unsigned>(buffer.size()));
        // unzReadCurrentFile answers 0 at the end of the entry and a negative code on error.
        if (read == 0) break;
        if (read < 0) {
            ok = false;
            error = ZipArchiveError::Damaged;
            break;
        }
        // The declared sizes may lie: the bytes themselves are counted.
        fileSize += static_cast<std::uint64_t>(read);
        // unpacked is shared across entries through the reference, so the total limit spans the
        // whole extraction.
        unpacked += static_cast<std::uint64_t>(read);
        if (fileSize > _maxFileSize || unpacked > _maxTotalSize) {
            ok = false;
            error = ZipArchiveError::TooLarge;
            break;
        }
        const auto size = static_cast<std::size_t>(read);
        // Each chunk is written at the offset where it begins: the second full 64 KiB chunk goes
        // at 65536, once fileSize reaches 131072.
        if (WriteFileAt(fd, buffer.data(), size, static_cast<off_t>(fileSize - size)) < size) {
            ok = false;
            error = ZipArchiveError::WriteFailed;
            systemError = errno;
            break;
        }
    }
    // Close and checksum errors only replace the outcome when nothing failed earlier, so the first
    // error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = ZipArchiveError::WriteFailed;
        systemError = errno;
    }
    // A bad checksum is only known when the entry is closed.
    if (unzCloseCurrentFile(_unzFile) != UNZ_OK && ok) {
        ok = false;
        error = ZipArchiveError::Damaged;
    }
    if (!ok) {
        // Only the partial file is removed; folders created for it stay.
        fs::remove(target, ec);
        return fail(error, entry.name, systemError);
    }
    return true;
}

bool ZipArchive::UnzipFileTo(const std::string& path, bool overwrite) {
    if (!_unzFile) return fail(ZipArchiveError::NotOpen);
    _lastError = ZipArchiveError::None;
    _failedEntry.clear();
    _systemError = 0;
    // checkEntries leaves the cursor at the end of the list, so extraction below restarts from the
    // first entry.
    if (!checkEntries()) return false;

    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path)) return fail(ZipArchiveError::WriteFailed, {}, ec.value());

    int status = unzGoToFirstFile(_unzFile);
    if (status == UNZ_END_OF_LIST_OF_FILE) return true;
    std::uint64_t unpacked = 0;
    while (status == UNZ_OK) {
        // A failing entry stops the extraction, and files written for earlier entries remain.
        if (!extractCurrent(path, overwrite, unpacked)) return false;
        status = unzGoToNextFile(_unzFile);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) return fail(ZipArchiveError::Damaged);
    return true;
}
