#pragma once
// One HTTP client bound to a base URL with the system's request settings, and
// the reachability monitor behind the two internet notifications.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Network/HTTPClient.h"
#include "Network/Reachability.h"

struct NSError;

inline constexpr std::string_view kNotificationInternetBecomeActive = "kNotificationInternetBecomeActive";
inline constexpr std::string_view kNotificationInternetBecomeInActive = "kNotificationInternetBecomeInActive";

class RequestsManager : public std::enable_shared_from_this<RequestsManager> {
public:
    // A value of nullopt is "nil"; a JSON null body decodes to a null value.
    using JSONCompletion = std::function<void(std::optional<nlohmann::json>, std::optional<NSError>)>;
    using HeadCompletion = std::function<void(std::optional<HTTPHeaders>, std::optional<NSError>)>;
    using DownloadCompletion = std::function<void(std::optional<std::string> filePath, std::optional<NSError>)>;

    // Creates the client and starts the reachability monitor.
    static std::shared_ptr<RequestsManager> initWithBaseURL(const std::string& baseURL);
    explicit RequestsManager(const std::string& baseURL);
    ~RequestsManager();

    void sendGetRequestWithURL(const std::string& url, const nlohmann::json& params, JSONCompletion completion);
    void sendHeadRequestWithURL(const std::string& url, const nlohmann::json& params, HeadCompletion completion);
    // fileName nullopt: the server's suggested name, stripped of any folder.
    // A file longer than maximumSize bytes (0: no limit) fails and is not kept.
    void downloadFileWithURL(const std::string& url, const std::string& targetPath,
                             const std::optional<std::string>& fileName, DownloadCompletion completion,
                             std::uint64_t maximumSize = 0);

    // Empty or malformed data gives nothing; fragments are accepted.
    static std::optional<nlohmann::json> JSONObjectFromData(std::string_view data);

    const std::shared_ptr<HTTPClient>& mainHttpClient() const { return _mainHttpClient; }

    // "en;q=1, de;q=0.9, ..." down to the first language of q <= 0.5.
    static std::string acceptLanguageValue(const std::vector<std::string>& languages);
    // "<executable>/<version> (<model>; iOS <system>; Scale/<scale>)", ASCII only.
    static std::string userAgentValue();
    static std::string userAgentValue(const std::string& executable, const std::string& version,
                                      const std::string& model, const std::string& systemVersion, double scale);
    // "Any-Latin; Latin-ASCII; [:^ASCII:] Remove" through ICU.
    static std::string transliterateToASCII(std::string_view text);

private:
    void startReachability();

    std::shared_ptr<HTTPClient> _mainHttpClient;
    std::shared_ptr<NetworkReachabilityManager> _reachability;
};
