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
    return NSStringByAppendingPathComponent(NSFileManager::defaultManager().applicationSupportPath(),
                                            mainBundleText("CFBundleExecutable"));
}
