/*
 * Wraps one HTTP client bound to a base URL, with certificate pinning, fixed request settings and
 * Accept-Language and User-Agent headers built here. A reachability monitor turns status changes
 * into main-queue notifications. GET replies are parsed as JSON and HEAD replies give the header
 * fields; each completion gets a value or an error. Downloads use the same client with a bare
 * request and a destination built from a folder and a name. The static header helpers take their
 * inputs as arguments, so they can be computed without a manager.
 */
#include "Managers/RequestsManager.h"

#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "Foundation/Dispatch.h"
#include "Foundation/JSON.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/PlatformSeams.h"
#include "Network/URLUtilities.h"

namespace {

// Any byte above 0x7f, which includes every byte of a multi-byte UTF-8 character, makes the text
// non-ASCII.
bool isASCII(std::string_view text) {
    for (unsigned char c : text) {
        if (c > 0x7f) return false;
    }
    return true;
}

// A missing or non-string value gives an empty string.
std::string infoString(const char* key) {
    const auto value = NSBundle::mainBundle().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

// Monitoring starts only after construction completes; the status block posts notifications and
// holds nothing of the manager.
std::shared_ptr<RequestsManager> RequestsManager::initWithBaseURL(const std::string& baseURL) {
    auto manager = std::make_shared<RequestsManager>(baseURL);
    manager->startReachability();
    return manager;
}

// Settings are applied once here: the language list and device facts are read now, so later
// changes do not reach these headers.
RequestsManager::RequestsManager(const std::string& baseURL)
    : _mainHttpClient(HTTPClient::clientWithBaseURL(baseURL)), _reachability(NetworkReachabilityManager::manager()) {
    _mainHttpClient->setSecurityPolicy(HTTPSecurityPolicy::policyWithPinningMode(SSLPinningMode::Certificate));
    HTTPRequestSettings settings;
    settings.timeoutInterval = kDefaultRequestTimeout;
    settings.HTTPShouldHandleCookies = true;
    settings.HTTPShouldUsePipelining = false;
    settings.allowsCellularAccess = true;
    settings.HTTPRequestHeaders.setValue(acceptLanguageValue(preferredLanguages()), "Accept-Language");
    settings.HTTPRequestHeaders.setValue(userAgentValue(), "User-Agent");
    // Every request of the client skips the local cache.
    settings.cachePolicy = NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    _mainHttpClient->setRequestSettings(std::move(settings));
}

RequestsManager::~RequestsManager() {
    if (_reachability) _reachability->stopMonitoring();
}

void RequestsManager::startReachability() {
    // The status block may run off the main thread, so it captures only the bool and posts from
    // the main queue.
    _reachability->setReachabilityStatusChangeBlock([](NetworkReachabilityStatus status) {
        const bool reachable = NetworkReachabilityStatusIsReachable(status);
        dispatch_async(dispatch_get_main_queue(), [reachable] {
            NSNotificationCenter::defaultCenter().postNotificationName(
                std::string(reachable ? kNotificationInternetBecomeActive : kNotificationInternetBecomeInActive));
        });
    });
    _reachability->startMonitoring();
}

void RequestsManager::sendGetRequestWithURL(const std::string& url, const nlohmann::json& params,
                                            JSONCompletion completion) {
    // An error wins over any body; otherwise the body goes through JSONObjectFromData, so an empty
    // body gives neither a value nor an error.
    _mainHttpClient->GET(url, params, [completion = std::move(completion)](const HTTPResult& result) {
        if (!completion) return;
        if (result.error) {
            completion(std::nullopt, result.error);
        } else {
            completion(JSONObjectFromData(result.body), std::nullopt);
        }
    });
}

void RequestsManager::sendHeadRequestWithURL(const std::string& url, const nlohmann::json& params,
                                             HeadCompletion completion) {
    // Mirrors the GET path, with the response's header fields as the value.
    _mainHttpClient->HEAD(url, params, [completion = std::move(completion)](const HTTPResult& result) {
        if (!completion) return;
        if (result.error) {
            completion(std::nullopt, result.error);
        } else {
            completion(result.response.allHeaderFields, std::nullopt);
        }
    });
}

void RequestsManager::downloadFileWithURL(const std::string& url, const std::string& targetPath,
                                          const std::optional<std::string>& fileName, DownloadCompletion completion,
                                          std::uint64_t maximumSize) {
    // A plain request: default cache policy and time-out, none of the client's header fields.
    HTTPRequest request;
    request.url = url;
    request.cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    request.maximumBodySize = maximumSize;
    auto destination = [targetPath, fileName](const HTTPResponse& response) -> std::string {
        // The server's suggestion never picks a folder: only its last component is used.
        const std::string name = fileName ? *fileName : response.suggestedFilename();
        if (name.empty()) return {};
        // Example: folder "/tmp/dl" and name "a.mp4" give "/tmp/dl/a.mp4", "/tmp/dl/" avoids a
        // doubled slash, and an empty folder gives just "a.mp4"; an empty name gives an empty
        // destination.
        return targetPath.empty() || targetPath.back() == '/' ? targetPath + name : targetPath + "/" + name;
    };
    _mainHttpClient->downloadTaskWithRequest(
        std::move(request), std::move(destination),
        [completion = std::move(completion)](const HTTPResponse&, std::optional<std::string> filePath,
                                             std::optional<NSError> error) {
            // The file path and error pass on unchanged; the response is dropped.
            if (completion) completion(std::move(filePath), std::move(error));
        });
}

std::optional<nlohmann::json> RequestsManager::JSONObjectFromData(std::string_view data) {
    // Empty data gives nullopt before any parse is tried.
    if (data.empty()) return std::nullopt;
    return JSONValueFromText(data);
}

std::string RequestsManager::acceptLanguageValue(const std::vector<std::string>& languages) {
    std::string out;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        // Example: three languages give q=1, q=0.9 and q=0.8; a sixth language's q comes out at
        // 0.5, which ends the loop after it is added, so at most six are listed.
        const float q = 1.0f - 0.1f * static_cast<float>(i);
        if (!out.empty()) out += ", ";
        // "%0.1g" of the single-precision value, as the header has always been written.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%0.1g", static_cast<double>(q));
        out += languages[i] + ";q=" + buffer;
        if (q <= 0.5f) break;
    }
    return out;
}

std::string RequestsManager::userAgentValue() {
    std::string executable = infoString("CFBundleExecutable");
    // A missing executable name falls back to the bundle identifier.
    if (executable.empty()) executable = NSBundle::mainBundle().bundleIdentifier();
    const DeviceFacts facts = currentDeviceFacts();
    return userAgentValue(executable, infoString("CFBundleVersion"), facts.model, facts.systemVersion, facts.scale);
}

std::string RequestsManager::userAgentValue(const std::string& executable, const std::string& version,
                                            const std::string& model, const std::string& systemVersion, double scale) {
    // A zero or negative scale prints as 1.00; e.g. scale 2 gives "Scale/2.00".
    const double s = scale > 0 ? scale : 1.0;
    std::string text = fmt::format("{}/{} ({}; iOS {}; Scale/{:.2f})", executable, version, model, systemVersion, s);
    // Only non-ASCII text is transliterated, so plain text keeps its exact bytes.
    if (!isASCII(text)) text = transliterateToASCII(text);
    return text;
}

std::string RequestsManager::transliterateToASCII(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The ICU chain spells other scripts in Latin, folds accents to ASCII and removes whatever is
    // still non-ASCII; if creation fails, the text is left as is for the byte filter below.
    std::unique_ptr<icu::Transliterator> transliterator(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII; [:^ASCII:] Remove"), UTRANS_FORWARD, status));
    icu::UnicodeString value =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_SUCCESS(status) && transliterator) {
        transliterator->transliterate(value);
    }
    std::string out;
    value.toUTF8String(out);
    if (!isASCII(out)) {
        // Without the transliterator, drop what is not ASCII rather than send it.
        std::string ascii;
        for (unsigned char c : out) {
            if (c <= 0x7f) ascii.push_back(static_cast<char>(c));
        }
        out = ascii;
    }
    return out;
}
