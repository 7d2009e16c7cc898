/*
 * Keeps one lazily built main bundle behind a mutex and reads each bundle's Info.plist into JSON
 * once, at construction. mainBundle builds it on first use from locateResources, setMainBundlePath
 * replaces it, and the settings-stage reset drops it so the next mainBundle call searches again. A
 * reference from mainBundle refers to the object that either of those destroys.
 */
#include "NSBundle.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "NSFileManager.h"
#include "PlistJSON.h"
#include "Singleton.h"

#ifndef PLOVIX_RESOURCES_DIR
#define PLOVIX_RESOURCES_DIR "Resources"
#endif

namespace fs = std::filesystem;

namespace {

std::mutex& bundleMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<NSBundle>& mainInstance() {
    static std::unique_ptr<NSBundle> bundle;
    return bundle;
}

const GlobalStateReset kMainBundleReset(ResetStage::Settings, [] {
    std::lock_guard lock(bundleMutex());
    mainInstance().reset();
});

// Looks in order at $PLOVIX_RESOURCES, a Resources folder beside the executable found through
// /proc/self/exe, and the build-time path; an empty variable counts as unset.
std::string locateResources() {
    if (const char* env = std::getenv("PLOVIX_RESOURCES"); env && *env) return env;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = program.parent_path() / "Resources";
        if (fs::is_directory(beside, ec)) return beside.string();
    }
    return PLOVIX_RESOURCES_DIR;
}

}  // namespace

NSBundle& NSBundle::mainBundle() {
    std::lock_guard lock(bundleMutex());
    auto& bundle = mainInstance();
    if (!bundle) bundle = std::make_unique<NSBundle>(locateResources());
    return *bundle;
}

void NSBundle::setMainBundlePath(const std::string& path) {
    std::lock_guard lock(bundleMutex());
    // An empty path runs the search again, as on first use.
    mainInstance() = std::make_unique<NSBundle>(path.empty() ? locateResources() : path);
}

// Info.plist is read here, once, so the bundle can be shared between threads.
NSBundle::NSBundle(std::string path) : _path(std::move(path)) {
    nlohmann::json info = nlohmann::json::object();
    // A missing file, an unparsable plist or a root that is not a dictionary all leave an empty
    // object, so infoDictionary always returns a dictionary.
    if (auto bytes =
            NSFileManager::defaultManager().contentsAtPath(NSStringByAppendingPathComponent(_path, "Info.plist"))) {
        if (auto parsed = detail::JSONFromPlist(*bytes); parsed && parsed->is_object()) info = std::move(*parsed);
    }
    _info = std::move(info);
}

const nlohmann::json& NSBundle::infoDictionary() const { return *_info; }

nlohmann::json NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    // A missing key gives a JSON null, returned by value.
    auto it = _info->find(key);
    return it == _info->end() ? nlohmann::json() : *it;
}

std::string NSBundle::bundleIdentifier() const {
    auto v = objectForInfoDictionaryKey("CFBundleIdentifier");
    return v.is_string() ? v.get<std::string>() : std::string();
}

std::optional<std::string> NSBundle::pathForResource(const std::string& name, const std::string& type,
                                                     const std::string& directory) const {
    if (name.empty()) return std::nullopt;
    std::string file = name;
    // A type with or without its leading dot works: "png" and ".png" both give "name.png".
    if (!type.empty()) file += type.front() == '.' ? type : "." + type;
    // An empty directory adds nothing, since appending an empty component returns the base
    // unchanged.
    std::string path = NSStringByAppendingPathComponent(NSStringByAppendingPathComponent(_path, directory), file);
    if (!NSFileManager::defaultManager().fileExistsAtPath(path)) return std::nullopt;
    return path;
}
