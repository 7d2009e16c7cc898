#pragma once
// The init-settings document as last received: in memory and in the user
// defaults, so a launch without network still knows the server root and the
// ad settings.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

inline constexpr std::string_view kSettingsStoreKey = "kSettingsStorageUpdatedKey";
inline constexpr std::string_view kServerURLKey = "srv";
// Longest server root taken: room for every path joined to it within the
// length any HTTP client and server accepts.
inline constexpr std::size_t kMaxServerRootLength = 1024;

class VersionAnalyzer;

class SettingsManager : public std::enable_shared_from_this<SettingsManager> {
public:
    static std::shared_ptr<SettingsManager> shared();
    // Creates the version analyzer and loads the stored document.
    SettingsManager();

    // Whether a document has ever been stored.
    static bool settingsRecived();
    // Whether the document names a server root that may be used: an http or
    // https address with a host, at most kMaxServerRootLength bytes of
    // printable ASCII without blanks or characters a URL cannot carry.
    static bool isAcceptableServerRoot(const nlohmann::json& settings);

    // Stores and applies a document that has just arrived. A document without
    // an acceptable server root is refused: nothing changes and the block gets NO.
    void saveAndApplySettings(const nlohmann::json& settings, std::function<void(bool)> completionBlock);

    // The whole document (null when none), handed to the ads set-up.
    const nlohmann::json& adsSettings() const { return _settings; }
    const nlohmann::json& settings() const { return _settings; }
    std::optional<std::string> settingsServerURL() const;

    // Lenient readers of the document's values: a missing key, null, an array
    // or an object read as NO / 0 / nothing.
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;

    const std::shared_ptr<VersionAnalyzer>& versionAnalyzer() const { return _versionAnalyzer; }

    // Asks the side menu's alerts manager to fetch the alerts. Until the side
    // menu is attached this is empty and the step does nothing.
    static void setNotificationsSyncHandler(std::function<void()> handler);

    // The document without JSON nulls, which the user defaults cannot keep.
    static nlohmann::json removingNulls(const nlohmann::json& value);

private:
    nlohmann::json _settings;
    std::shared_ptr<VersionAnalyzer> _versionAnalyzer;
};
