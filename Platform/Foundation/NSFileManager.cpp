/*
 * Wraps POSIX and std::filesystem calls for a sandboxed folder tree and reports failures as
 * NSCocoaErrorDomain errors, with errno mapped to Foundation's file codes. The settings live in
 * function statics under one mutex: sandbox root, free-space override, whether extended attributes
 * are used, and backup marks remembered by device and inode. A settings-stage reset restores all
 * but the root. The path helpers at the end only split and join strings on '/'. The operations
 * build on those helpers and on each other, as moveItemAtPath falls back to copy then remove.
 */
#include "NSFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "NSError.h"
#include "Singleton.h"

namespace fs = std::filesystem;

namespace {

// Extended-attribute name of the backup-exclusion mark, in the user namespace.
constexpr const char* kBackupAttribute = "user.com.apple.metadata:com_apple_backup_excludeItem";

// Foundation's file error codes.
constexpr long NSFileNoSuchFileError = 4;
constexpr long NSFileReadUnknownError = 256;
constexpr long NSFileReadNoPermissionError = 257;
constexpr long NSFileReadNoSuchFileError = 260;
constexpr long NSFileWriteUnknownError = 512;
constexpr long NSFileWriteNoPermissionError = 513;
constexpr long NSFileWriteFileExistsError = 516;
constexpr long NSFileWriteOutOfSpaceError = 640;

std::mutex& stateMutex() {
    static std::mutex m;
    return m;
}
std::string& rootStorage() {
    static std::string root;
    return root;
}
NSFileManager::FreeSpaceFunction& freeSpaceStorage() {
    static NSFileManager::FreeSpaceFunction fn;
    return fn;
}
// When false, setExcludedFromBackup skips setxattr and only remembers the mark;
// isExcludedFromBackup still checks the attribute first.
bool& xattrEnabled() {
    static bool enabled = true;
    return enabled;
}
// Files marked where extended attributes are unavailable, by device and inode
// so the mark follows a rename as the attribute would.
std::set<std::pair<dev_t, ino_t>>& rememberedMarks() {
    static std::set<std::pair<dev_t, ino_t>> marks;
    return marks;
}

// For example, ENOSPC and EDQUOT both give 640, and any errno not listed gives 512.
long writeCodeFor(int err) {
    switch (err) {
        case ENOENT:
            return NSFileNoSuchFileError;
        case EEXIST:
        case ENOTEMPTY:
            return NSFileWriteFileExistsError;
        case EACCES:
        case EPERM:
        case EROFS:
            return NSFileWriteNoPermissionError;
        case ENOSPC:
        case EDQUOT:
            return NSFileWriteOutOfSpaceError;
        default:
            return NSFileWriteUnknownError;
    }
}

long readCodeFor(int err) {
    switch (err) {
        case ENOENT:
            return NSFileReadNoSuchFileError;
        case EACCES:
        case EPERM:
            return NSFileReadNoPermissionError;
        default:
            return NSFileReadUnknownError;
    }
}

// Returns false in every case so callers can return it directly; with a null error nothing is
// recorded. The description joins what, the quoted path and strerror(err).
bool fail(std::optional<NSError>* error, long code, int err, const std::string& what, const std::string& path) {
    if (error) {
        *error = NSError::make(NSCocoaErrorDomain, code,
                               {{NSLocalizedDescriptionKey, what + " \"" + path + "\": " + std::strerror(err)},
                                {"NSFilePath", path},
                                {"NSPOSIXErrorCode", err}});
    }
    return false;
}

bool failWrite(std::optional<NSError>* error, int err, const std::string& what, const std::string& path) {
    return fail(error, writeCodeFor(err), err, what, path);
}

// Uses lstat, so a symlink counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Drops remembered marks for the path and, for a real directory, for everything beneath it before
// removal, so inodes freed and reused by new files do not come back marked.
void forgetMarksUnder(const std::string& path) {
    std::lock_guard lock(stateMutex());
    auto& marks = rememberedMarks();
    if (marks.empty()) return;
    auto forget = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0) marks.erase({st.st_dev, st.st_ino});
    };
    forget(path);
    std::error_code ec;
    // symlink_status keeps a link to a directory from being walked.
    if (!fs::is_directory(fs::symlink_status(path, ec))) return;
    // An iteration error stops the walk; marks already erased stay erased.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        forget(it->path());
    }
}

// The sandbox root is where the process lives, not a setting of its run: it
// stays. What stands in for the disk's abilities goes back to the real ones.
const GlobalStateReset kFileManagerReset(ResetStage::Settings, [] {
    std::lock_guard lock(stateMutex());
    freeSpaceStorage() = nullptr;
    xattrEnabled() = true;
    rememberedMarks().clear();
});

// A copy, so a concurrent setSandboxRoot cannot change it under the caller.
std::string currentRoot() {
    std::lock_guard lock(stateMutex());
    auto& root = rootStorage();
    // The first reader fixes the default root into the shared storage.
    if (root.empty()) root = NSFileManager::defaultSandboxRoot();
    return root;
}

}  // namespace

NSFileManager& NSFileManager::defaultManager() {
    static NSFileManager manager;
    return manager;
}

// Creates the standard subfolders under the new root, ignoring failures; the root is stored even
// when they cannot be made.
void NSFileManager::setSandboxRoot(const std::string& root) {
    std::lock_guard lock(stateMutex());
    rootStorage() = root;
    std::error_code ec;
    for (const char* sub :
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "Library/Application Support", "tmp"}) {
        fs::create_directories(fs::path(root) / sub, ec);
    }
}

// Returns a reference into the shared string, which a later setSandboxRoot overwrites; currentRoot
// hands out copies instead.
const std::string& NSFileManager::sandboxRoot() {
    std::lock_guard lock(stateMutex());
    auto& root = rootStorage();
    if (root.empty()) root = defaultSandboxRoot();
    return root;
}

// Tries XDG_DATA_HOME/plovix first, then HOME/.local/share/plovix, then the same under /tmp; an
// empty variable counts as unset.
std::string NSFileManager::defaultSandboxRoot() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return NSStringByAppendingPathComponent(xdg, "plovix");
    }
    const char* home = std::getenv("HOME");
    return NSStringByAppendingPathComponent(home && *home ? home : "/tmp", ".local/share/plovix");
}

std::string NSFileManager::documentsPath() const { return currentRoot() + "/Documents"; }
std::string NSFileManager::libraryPath() const { return currentRoot() + "/Library"; }
std::string NSFileManager::cachesPath() const { return currentRoot() + "/Library/Caches"; }
std::string NSFileManager::preferencesPath() const { return currentRoot() + "/Library/Preferences"; }
std::string NSFileManager::applicationSupportPath() const { return currentRoot() + "/Library/Application Support"; }
std::string NSFileManager::tmpPath() const { return currentRoot() + "/tmp"; }

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    // stat follows links, unlike exists(), so a link whose target is gone is not found here.
    const bool found = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (isDirectory) *isDirectory = found && S_ISDIR(st.st_mode);
    return found;
}

std::optional<std::uint64_t> NSFileManager::fileSizeAtPath(const std::string& path) const {
    struct stat st {};
    // Only regular files have a size here; directories and missing paths give nothing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          std::optional<NSError>* error) const {
    if (path.empty()) return failWrite(error, ENOENT, "Could not create folder", path);
    if (withIntermediateDirectories) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return failWrite(error, ec.value(), "Could not create folder", path);
        bool isDirectory = false;
        // The result is checked afterwards, so a path already present as something other than a
        // folder fails with EEXIST instead of passing.
        if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) {
            return failWrite(error, EEXIST, "Could not create folder", path);
        }
        return true;
    }
    // Without intermediates, mkdir with mode 0755, less the umask, fails with its errno, for
    // example EEXIST when the path already exists.
    if (::mkdir(path.c_str(), 0755) != 0) return failWrite(error, errno, "Could not create folder", path);
    return true;
}

bool NSFileManager::removeItemAtPath(const std::string& path, std::optional<NSError>* error) const {
    // A missing path fails up front with ENOENT, since remove_all on nothing reports no error.
    if (path.empty() || !exists(path)) return failWrite(error, ENOENT, "Could not remove", path);
    forgetMarksUnder(path);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return failWrite(error, ec.value(), "Could not remove", path);
    return true;
}

bool NSFileManager::moveItemAtPath(const std::string& from, const std::string& to,
                                   std::optional<NSError>* error) const {
    if (from.empty() || !exists(from)) return failWrite(error, ENOENT, "Could not move", from);
    if (to.empty()) return failWrite(error, ENOENT, "Could not move to", to);
    // Never overwrites: an existing destination fails with EEXIST before rename, which would
    // otherwise replace it.
    if (exists(to)) return failWrite(error, EEXIST, "Could not move to", to);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // EXDEV means another file system; any other errno is final.
    if (errno != EXDEV) return failWrite(error, errno, "Could not move", from);
    // Another volume: copy, then remove the original.
    if (!copyItemAtPath(from, to, error)) return false;
    // If removal fails, the copy stays at the destination and the error describes the removal.
    return removeItemAtPath(from, error);
}

bool NSFileManager::copyItemAtPath(const std::string& from, const std::string& to,
                                   std::optional<NSError>* error) const {
    if (from.empty() || !exists(from)) return failWrite(error, ENOENT, "Could not copy", from);
    if (to.empty()) return failWrite(error, ENOENT, "Could not copy to", to);
    if (exists(to)) return failWrite(error, EEXIST, "Could not copy to", to);
    std::error_code ec;
    // copy_symlinks copies links as links, not their targets.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        // A partial copy is removed, so a failed copy leaves no destination behind.
        fs::remove_all(to, ignored);
        return failWrite(error, ec.value(), "Could not copy", from);
    }
    return true;
}

std::vector<std::string> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                  std::optional<NSError>* error) const {
    std::vector<std::string> names;
    std::error_code ec;
    // An empty path is swapped for one that cannot exist, so it fails as a missing folder.
    fs::directory_iterator it(path.empty() ? fs::path("/nonexistent/") : fs::path(path), ec);
    if (ec) {
        fail(error, readCodeFor(ec.value()), ec.value(), "Could not list", path);
        return names;
    }
    // An error in mid-listing discards the names gathered so far and reports the failure.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        fail(error, readCodeFor(ec.value()), ec.value(), "Could not list", path);
        return {};
    }
    // Sorted by byte value, so the order does not depend on the directory.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> NSFileManager::contentsAtPath(const std::string& path) const {
    // Any failure answers nothing, with no error detail.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Only regular files are read; directories and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Read straight into a string of the file's size: no growing copies.
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t filled = 0;
        char more[4096];
        for (;;) {
            // Once the expected size is in, a small read tells the end from a file that grew.
            const bool full = filled == bytes.size();
            const ssize_t n =
                full ? ::read(fd, more, sizeof more) : ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0) break;
            if (full) bytes.append(more, static_cast<std::size_t>(n));
            filled += static_cast<std::size_t>(n);
        }
        // A file that shrank from 10 bytes to 6 ends with a zero read at filled 6, and this resize
        // trims the string to 6.
        bytes.resize(filled);
    } catch (const std::exception&) {
        // Too large to hold.
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return bytes;
}

// Writes a hidden temporary beside the target, sets its mode, syncs it, renames it over the target
// and syncs the folder, so readers see either the old file or the whole new one. Any failure
// removes the temporary and returns false, with no error detail.
bool NSFileManager::writeAtomically(const std::string& path, const std::string& bytes, unsigned mode) const {
    if (path.empty() || path.back() == '/') return false;
    std::string folder = NSDeletingLastPathComponent(path);
    // A bare file name lives in the current directory.
    if (folder.empty()) folder = ".";
    std::string temp = NSStringByAppendingPathComponent(folder, "." + NSLastPathComponent(path) + ".XXXXXX");
    // mkostemp replaces the XXXXXX in temp in place and creates the file exclusively.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // fchmod sets the requested mode exactly, in place of the 0600 that mkostemp creates with.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the name points at it.
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, and its own failure also counts, since a write
    // error can first show at close.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // file is already in place.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<std::uint64_t> NSFileManager::freeSpaceForPath(const std::string& path) const {
    FreeSpaceFunction fn;
    {
        std::lock_guard lock(stateMutex());
        fn = freeSpaceStorage();
    }
    // The override is copied out under the lock and called outside it, so it can call back into
    // functions here that take the same lock.
    if (fn) return fn(path);
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    // Space available to unprivileged users: f_bavail blocks times the fragment size, so 1000
    // blocks of 4096 bytes give 4096000.
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

void NSFileManager::setFreeSpaceFunction(FreeSpaceFunction fn) {
    std::lock_guard lock(stateMutex());
    freeSpaceStorage() = std::move(fn);
}

void NSFileManager::setUsesExtendedAttributes(bool enabled) {
    std::lock_guard lock(stateMutex());
    xattrEnabled() = enabled;
}

bool NSFileManager::setExcludedFromBackup(const std::string& path, std::optional<NSError>* error) const {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // An empty path fails as ENOENT; otherwise stat's errno is reported.
        return failWrite(error, path.empty() ? ENOENT : errno, "Could not mark", path);
    }
    bool useXattr = false;
    {
        std::lock_guard lock(stateMutex());
        useXattr = xattrEnabled();
    }
    if (useXattr) {
        if (::setxattr(path.c_str(), kBackupAttribute, "1", 1, 0) == 0) return true;
        const int err = errno;
        // Only "not supported" falls back to remembering the mark; other setxattr errors such as
        // EACCES fail.
        if (err != ENOTSUP && err != EOPNOTSUPP) {
            return failWrite(error, err, "Could not mark", path);
        }
    }
    std::lock_guard lock(stateMutex());
    // The mark is kept in memory under the device and inode that stat found, so it follows links
    // and lasts only as long as the process.
    rememberedMarks().insert({st.st_dev, st.st_ino});
    return true;
}

bool NSFileManager::isExcludedFromBackup(const std::string& path) const {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // The attribute is checked even when attributes are disabled, before the remembered marks.
    if (::getxattr(path.c_str(), kBackupAttribute, nullptr, 0) >= 0) return true;
    std::lock_guard lock(stateMutex());
    return rememberedMarks().count({st.st_dev, st.st_ino}) > 0;
}

// Joins with one slash, trimming slashes on both sides of component and trailing ones from base:
// ("/a/", "/b/") gives "/a/b", ("/", "x") gives "/x", ("", "x") gives "x", and an empty or
// all-slash component returns the trimmed base.
std::string NSStringByAppendingPathComponent(const std::string& base, const std::string& component) {
    std::size_t first = component.find_first_not_of('/');
    std::string tail = first == std::string::npos ? std::string() : component.substr(first);
    while (!tail.empty() && tail.back() == '/') tail.pop_back();
    std::string head = base;
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    if (tail.empty()) return head;
    if (head.empty()) return tail;
    if (head == "/") return "/" + tail;
    return head + "/" + tail;
}

// "/a/b/" gives "b", "/" gives "/", and "name" gives itself.
std::string NSLastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return p;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", "name" gives "", and doubled slashes before the last part are
// trimmed, so "a//b" gives "a".
std::string NSDeletingLastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return p;
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
