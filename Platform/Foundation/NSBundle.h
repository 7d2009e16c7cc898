#pragma once
// The main bundle is the Resources folder: found through $PLOVIX_RESOURCES,
// next to the program, or at the path fixed at build time.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class NSBundle {
public:
    static NSBundle& mainBundle();
    // Tests: points the main bundle elsewhere; "" finds it again as at start.
    static void setMainBundlePath(const std::string& path);

    explicit NSBundle(std::string path);

    const std::string& bundlePath() const { return _path; }
    // Info.plist as a dictionary.
    const nlohmann::json& infoDictionary() const;
    nlohmann::json objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundleIdentifier() const;

    // "<bundle>/<directory>/<name>.<type>" when it exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory = "") const;

private:
    std::string _path;
    mutable std::optional<nlohmann::json> _info;
};
