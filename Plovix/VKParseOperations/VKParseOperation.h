#pragma once
// Resolves language versions into direct MP4 streams: loads each version's
// embed page, derives the stream links of four qualities, probes three of them
// with a HEAD request and stores every stream that is large enough. Runs on an
// operation queue with blocking requests and a store context of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSOperationQueue.h"

class LanguageEntity;

// The browser identity of every request of the resolution.
inline constexpr std::string_view kVKUserAgent =
    "Mozilla/5.0(iPad; U; CPU iPhone OS 3_2 like Mac OS X; en-us) AppleWebKit/531.21.10 (KHTML, like Gecko) "
    "Version/4.0.4 Mobile/7B314 Safari/531.21.10";
// Smallest stream that counts as a whole video.
inline constexpr double kMinimalVideoFileSize = 3072000;
inline constexpr double kStreamProbeTimeout = 30;
// The embed page must be whole within this, however slowly it arrives.
inline constexpr double kEmbedPageTimeout = 60;

class VKParseOperation : public NSOperation {
public:
    // Nothing runs until the operation is put on a queue.
    static std::shared_ptr<VKParseOperation> operationForLanguages(
        const std::vector<std::shared_ptr<LanguageEntity>>& languages);
    explicit VKParseOperation(std::vector<NSManagedObjectID> languages);

    const std::vector<NSManagedObjectID>& languagesToParse() const { return _languagesToParse; }

    void main() override;

    // YES when no stream was accepted for the version.
    bool parseDirectUrlForLanguage(const std::shared_ptr<LanguageEntity>& language,
                                   const std::shared_ptr<NSManagedObjectContext>& context);
    // The four stream links of the page, or none.
    std::vector<std::string> videoDirectLinks(const std::string& pageAddress);
    // The four links derived from the page text (UTF-8), or nothing when the
    // page has no source element or no usable link.
    static std::optional<std::vector<std::string>> directLinksFromResonse(std::string_view page);
    // YES when the stream was rejected, NO when it was stored.
    bool findFileSize(const std::string& link, const std::shared_ptr<LanguageEntity>& language,
                      std::int64_t qualityIndex, const std::shared_ptr<NSManagedObjectContext>& localContext);

    // The address as stored: every "https://" turned into "http://", which
    // stored data and the player expect.
    static std::string storedDirectURL(const std::string& link);

    // The body decoded from the named IANA charset into UTF-8; nothing for an
    // unknown charset or bytes that are not valid in it.
    static std::optional<std::string> decodePage(std::string_view body, const std::string& charset);
    // The charset parameter of a Content-Type value, if any.
    static std::optional<std::string> charsetFromContentType(std::string_view contentType);

    // The HEAD's and the embed page's time-outs; tests shorten them.
    static double probeTimeout();
    static void setProbeTimeout(std::optional<double> seconds);
    static double pageTimeout();
    static void setPageTimeout(std::optional<double> seconds);

private:
    std::vector<NSManagedObjectID> _languagesToParse;
    bool _disconnectedFromNetwork = false;
};
