#pragma once
// The sandbox of the device: one root folder with Documents, Library,
// Library/Caches, Library/Preferences, Library/Application Support and tmp.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct NSError;

class NSFileManager {
public:
    static NSFileManager& defaultManager();

    // The sandbox root; creating the standard folders under it.
    static void setSandboxRoot(const std::string& root);
    static const std::string& sandboxRoot();
    // $XDG_DATA_HOME/plovix, else ~/.local/share/plovix.
    static std::string defaultSandboxRoot();

    std::string documentsPath() const;
    std::string libraryPath() const;
    std::string cachesPath() const;
    std::string preferencesPath() const;
    std::string applicationSupportPath() const;
    std::string tmpPath() const;

    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    std::optional<std::uint64_t> fileSizeAtPath(const std::string& path) const;
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               std::optional<NSError>* error = nullptr) const;
    bool removeItemAtPath(const std::string& path, std::optional<NSError>* error = nullptr) const;
    // Fails when the destination exists, as Foundation does.
    bool moveItemAtPath(const std::string& from, const std::string& to, std::optional<NSError>* error = nullptr) const;
    bool copyItemAtPath(const std::string& from, const std::string& to, std::optional<NSError>* error = nullptr) const;
    std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path,
                                                       std::optional<NSError>* error = nullptr) const;
    std::optional<std::string> contentsAtPath(const std::string& path) const;
    // Writes through a temporary file renamed over the destination.
    bool writeAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644) const;

    // Free bytes of the volume holding path; replaceable in tests.
    std::optional<std::uint64_t> freeSpaceForPath(const std::string& path) const;
    using FreeSpaceFunction = std::function<std::optional<std::uint64_t>(const std::string&)>;
    static void setFreeSpaceFunction(FreeSpaceFunction fn);  // nullptr restores statvfs

    // The do-not-back-up mark: an extended attribute where the file system
    // allows it, else remembered for the run. False for a missing file.
    bool setExcludedFromBackup(const std::string& path, std::optional<NSError>* error = nullptr) const;
    bool isExcludedFromBackup(const std::string& path) const;
    // Tests: false makes the mark use the in-process record, as on a file
    // system without extended attributes.
    static void setUsesExtendedAttributes(bool enabled);
};

// Joins path components with one "/".
std::string NSStringByAppendingPathComponent(const std::string& base, const std::string& component);
std::string NSLastPathComponent(const std::string& path);
std::string NSDeletingLastPathComponent(const std::string& path);
