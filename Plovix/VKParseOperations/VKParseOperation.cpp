/*
 * Resolves direct video stream links for a list of language versions and stores them as quality
 * rows. main claims the versions' keys process-wide, opens a child context, and for each version
 * fetches the embed page at vkLink plus a rand query. It decodes the page with the charset from
 * Content-Type, cuts the first link after "<source src=" that ends in ".mp4", and derives four
 * variants by swapping the three characters before ".mp4". Variants 1 to 3 get a HEAD probe, and a
 * large enough Content-Length creates or updates the quality row for that grade. Error flags go on
 * each language, and the context is saved once at the end.
 */
#include "VKParseOperations/VKParseOperation.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/MagicalRecord.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/Singleton.h"
#include "Helpers/HumanReadableDataSizeHelper.h"
#include "Network/HTTPClient.h"
#include "Network/Reachability.h"
#include "Network/URLUtilities.h"

namespace {

// Read by every request and changed through the static setters; atomic so a set and a read on
// different threads do not race. The settings reset restores both defaults.
std::atomic<double> gProbeTimeout{kStreamProbeTimeout};
std::atomic<double> gPageTimeout{kEmbedPageTimeout};
const GlobalStateReset kTimeoutsReset(ResetStage::Settings, [] {
    gProbeTimeout = kStreamProbeTimeout;
    gPageTimeout = kEmbedPageTimeout;
});

// Language versions being resolved right now. A run waits until none of its
// versions is taken by another run, then takes all of them at once, so two
// runs never resolve the same version side by side.
std::mutex gBusyMutex;
std::condition_variable gBusyChanged;
std::set<std::int64_t> gBusy;

class LanguagesGuard {
public:
    // Keys are primary keys. Example: run A holds {1, 2} and run B asks for {2, 3}; B waits until
    // A's destructor erases 1 and 2 and notifies, then takes 2 and 3 together. Taking all keys at
    // once means no run ever holds part of a set while waiting for the rest.
    explicit LanguagesGuard(const std::vector<NSManagedObjectID>& ids) {
        for (const auto& id : ids) _keys.insert(id.primaryKey());
        std::unique_lock lock(gBusyMutex);
        gBusyChanged.wait(lock, [this] {
            return std::none_of(_keys.begin(), _keys.end(), [](auto k) { return gBusy.count(k) != 0; });
        });
        gBusy.insert(_keys.begin(), _keys.end());
    }
    ~LanguagesGuard() {
        {
            std::lock_guard lock(gBusyMutex);
            for (auto k : _keys) gBusy.erase(k);
        }
        // Notifies after unlocking; all waiters wake because each one waits on a different key set
        // and re-checks its own.
        gBusyChanged.notify_all();
    }
    LanguagesGuard(const LanguagesGuard&) = delete;
    LanguagesGuard& operator=(const LanguagesGuard&) = delete;

private:
    std::set<std::int64_t> _keys;
};

// No answer at all while the network is down is the offline case (-1009):
// the transfer layer reports a host or connection failure, the reachability
// source says why.
bool isOfflineFailure(const NSError& error) {
    // -1009 counts as offline without asking reachability. Host and connection failures count only
    // when the reachability source reports unreachable, and no manager or source means not
    // offline.
    if (error.code == NSURLErrorNotConnectedToInternet) return true;
    if (error.domain != NSURLErrorDomain) return false;
    if (error.code != NSURLErrorCannotFindHost && error.code != NSURLErrorCannotConnectToHost &&
        error.code != NSURLErrorNetworkConnectionLost)
        return false;
    auto manager = NetworkReachabilityManager::manager();
    if (!manager || !manager->source()) return false;
    return !NetworkReachabilityStatusIsReachable(manager->source()->currentStatus());
}

HTTPRequest requestFor(const std::string& method, const std::string& url, double timeout) {
    HTTPRequest request;
    request.method = method;
    request.url = url;
    request.timeoutInterval = timeout;
    request.headers.setValue(std::string(kVKUserAgent), "User-Agent");
    return request;
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::string trimmed(std::string_view s) {
    // Only spaces and tabs are trimmed; an all-blank input gives an empty string.
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::shared_ptr<VKParseOperation> VKParseOperation::operationForLanguages(
    const std::vector<std::shared_ptr<LanguageEntity>>& languages) {
    std::vector<NSManagedObjectID> ids;
    for (const auto& l : languages)
        if (l) ids.push_back(l->objectID());
    return std::make_shared<VKParseOperation>(std::move(ids));
}

VKParseOperation::VKParseOperation(std::vector<NSManagedObjectID> languages)
    : _languagesToParse(std::move(languages)) {}

double VKParseOperation::probeTimeout() { return gProbeTimeout.load(); }

void VKParseOperation::setProbeTimeout(std::optional<double> seconds) {
    gProbeTimeout = seconds.value_or(kStreamProbeTimeout);
}

double VKParseOperation::pageTimeout() { return gPageTimeout.load(); }

void VKParseOperation::setPageTimeout(std::optional<double> seconds) {
    gPageTimeout = seconds.value_or(kEmbedPageTimeout);
}

void VKParseOperation::main() {
    // Once videoDirectLinks sets the flag it stays set for the rest of the run, so every later
    // version in the list is also marked with -1009.
    _disconnectedFromNetwork = false;
    LanguagesGuard guard(_languagesToParse);
    // A fresh child of the default context, made after the guard: it sees
    // what an earlier run over the same versions saved.
    auto context = MR_context();
    // Without a context nothing is resolved; the guard's destructor still frees the keys.
    if (!context) return;
    MR_observeContext(MR_defaultContext(), context);
    context->performBlockAndWait([&] {
        for (const auto& id : _languagesToParse) {
            auto language = std::dynamic_pointer_cast<LanguageEntity>(context->objectWithID(id));
            // Versions deleted or gone since their ids were taken are skipped and get no flags.
            if (!language || language->isDeleted()) continue;
            const bool failed = parseDirectUrlForLanguage(language, context);
            // True when no variant was stored for this version.
            language->setParseError(failed);
            language->setParseNetworkError(_disconnectedFromNetwork ? NSURLErrorNotConnectedToInternet : 0);
        }
    });
    // A refused save leaves the store as it was: the streams stored before stay.
    std::optional<NSError> error;
    if (!MR_saveToPersistentStoreAndWait(context, &error))
        PLog("VKParseOperation", "Could not store the resolved streams: {}",
             error ? error->localizedDescription() : "no store");
}

bool VKParseOperation::parseDirectUrlForLanguage(const std::shared_ptr<LanguageEntity>& language,
                                                 const std::shared_ptr<NSManagedObjectContext>& context) {
    const auto now = static_cast<std::int64_t>(NSDate::date().timeIntervalSince1970());
    // For example, a link ending "?id=5" at Unix second 1700000000 gives "?id=5&rand=1700000000".
    const auto address = fmt::format("{}&rand={}", language->vkLink().value_or("(null)"), now);
    const auto links = videoDirectLinks(address);
    bool failed = true;
    // Of the four variants only indices 1 to 3 are probed, and the index becomes the grade; with
    // fewer than two links nothing is probed and the version counts as failed.
    for (std::size_t index = 1; index < links.size() && index <= 3; ++index)
        if (!findFileSize(links[index], language, static_cast<std::int64_t>(index), context)) failed = false;
    // A stream the probe did not accept now (a page briefly down, a host
    // refusing a HEAD) keeps its stored row: the player and the panel fall
    // back on it.
    return failed;
}

std::vector<std::string> VKParseOperation::videoDirectLinks(const std::string& pageAddress) {
    // Every failure gives an empty list. Only an offline failure sets the flag, and a page without
    // a charset in Content-Type is rejected even when its body is readable.
    if (!URLIsHTTP(pageAddress)) return {};
    const auto result = HTTPClient::sendSynchronousRequest(requestFor("GET", pageAddress, pageTimeout()));
    if (result.error) {
        if (isOfflineFailure(*result.error)) _disconnectedFromNetwork = true;
        return {};
    }
    if (result.body.empty() || result.response.statusCode != 200) return {};
    auto contentType = result.response.allHeaderFields.valueForKey("Content-Type");
    auto charset = contentType ? charsetFromContentType(*contentType) : std::nullopt;
    if (!charset) return {};
    auto text = decodePage(result.body, *charset);
    if (!text) return {};
    auto links = directLinksFromResonse(*text);
    if (!links || links->empty()) return {};
    return *links;
}

std::optional<std::vector<std::string>> VKParseOperation::directLinksFromResonse(std::string_view page) {
    // All positions below are in UTF-16 units.
    const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(page.data(), static_cast<int32_t>(page.size())));
    const icu::UnicodeString sourceTag(u"<source src=");
    const int32_t tag = text.indexOf(sourceTag);
    if (tag < 0) return std::nullopt;
    // Past the tag and the quoting character after it.
    const int32_t start = tag + sourceTag.length() + 1;
    if (start >= text.length()) return std::nullopt;
    // The link's own ".mp4": one earlier on the page (in a script) is not it.
    const int32_t mp4 = text.indexOf(icu::UnicodeString(u".mp4"), start);
    if (mp4 < 0) return std::nullopt;
    // The link runs from start through ".mp4" inclusive; at least 7 units are needed so the three
    // before ".mp4" exist.
    const icu::UnicodeString link = text.tempSubString(start, mp4 + 4 - start);
    if (link.length() < 7) return std::nullopt;
    std::vector<std::string> out;
    for (const char16_t* variant : {u"240", u"360", u"480", u"720"}) {
        icu::UnicodeString v(link);
        // Replaces the three units before ".mp4", so ".720.mp4" becomes ".240.mp4", ".360.mp4" and
        // so on, then drops every backslash, as in escaped "\/" slashes.
        v.replace(v.length() - 7, 3, icu::UnicodeString(variant));
        v.findAndReplace(icu::UnicodeString(u"\\"), icu::UnicodeString());
        std::string utf8;
        v.toUTF8String(utf8);
        out.push_back(std::move(utf8));
    }
    return out;
}

bool VKParseOperation::findFileSize(const std::string& link, const std::shared_ptr<LanguageEntity>& language,
                                    std::int64_t qualityIndex,
                                    const std::shared_ptr<NSManagedObjectContext>& localContext) {
    // The links come from a third-party page: nothing but http(s) is probed or kept.
    if (!URLIsHTTP(link)) return true;
    const auto result = HTTPClient::sendSynchronousRequest(requestFor("HEAD", link, probeTimeout()));
    double size = 0;
    // A non-200 answer leaves size at 0, which is below kMinimalVideoFileSize.
    if (result.response.statusCode == 200)
        size = lenient::doubleValue(result.response.allHeaderFields.valueForKey("Content-Length").value_or(""));
    if (size < kMinimalVideoFileSize) return true;
    // One row per language and grade: it is fetched when it exists and created otherwise, so a
    // rerun updates rather than duplicates.
    auto quality = fetchOrCreateOneObjectWithPredicate<QualityEntity>(
        NSKeyPath("language") == language && NSKeyPath("grade") == qualityIndex, localContext);
    if (!quality) return true;
    quality->setGrade(qualityIndex);
    quality->setDirectURL(storedDirectURL(link));
    quality->setFileSize(size);
    quality->setVideoSize(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(size, true, false));
    quality->setLanguage(language);
    return false;
}

std::string VKParseOperation::storedDirectURL(const std::string& link) {
    return replacingAll(link, "https://", "http://");
}

std::optional<std::string> VKParseOperation::charsetFromContentType(std::string_view contentType) {
    // Parameters follow each ';'. For example, "text/html; Charset=\"utf-8\"" gives the key
    // "charset" after lowercasing and the value utf-8 without quotes.
    std::size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        const auto next = contentType.find(';', pos + 1);
        const auto param =
            contentType.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        const auto eq = param.find('=');
        if (eq != std::string_view::npos) {
            auto key = trimmed(param.substr(0, eq));
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            if (key == "charset") {
                auto value = trimmed(param.substr(eq + 1));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                // The first charset parameter decides; an empty value ends the search with nothing
                // rather than looking further.
                if (value.empty()) return std::nullopt;
                return value;
            }
        }
        pos = next;
    }
    return std::nullopt;
}

std::optional<std::string> VKParseOperation::decodePage(std::string_view body, const std::string& charset) {
    if (charset.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    // Bytes that are not valid in the named charset reject the page.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const auto length = static_cast<int32_t>(body.size());
    // Two UTF-16 units per input byte plus two; if ICU needs more, status becomes an overflow
    // error and the page is rejected below.
    std::u16string buffer(static_cast<std::size_t>(length) * 2 + 2, u'\0');
    int32_t written = 0;
    if (U_SUCCESS(status)) {
        written =
            ucnv_toUChars(converter, buffer.data(), static_cast<int32_t>(buffer.size()), body.data(), length, &status);
    }
    ucnv_close(converter);
    // Covers open, the callback setup and the conversion; under the STOP callback, an illegal byte
    // ends conversion with a failure status.
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString text(buffer.data(), written);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}
