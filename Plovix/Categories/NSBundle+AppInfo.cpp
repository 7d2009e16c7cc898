#include "Categories/NSBundle+AppInfo.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"

namespace {

std::string mainBundleText(const std::string& key) {
    const nlohmann::json value = NSBundle::mainBundle().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

std::string appVersion(const NSBundle& /*bundle*/) { return mainBundleText("CFBundleVersion"); }

std::string userPath(const NSBundle& /*bundle*/) {
    std::string support = NSFileManager::defaultManager().applicationSupportPath();
    const std::string executable = mainBundleText("CFBundleExecutable");
    // Without a name the store would still need a folder: the support folder itself.
    if (executable.empty()) return support;
    return NSStringByAppendingPathComponent(support, executable);
}
