// The embed page: its charset from the Content-Type, its decoding and the
// stream links read from it. Input: the Content-Type value, a line break,
// then the page's bytes.
#include "FuzzSupport.h"
#include "Network/URLUtilities.h"
#include "VKParseOperations/VKParseOperation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::text(data, size);
    const auto lineEnd = input.find('\n');
    const auto contentType = input.substr(0, lineEnd);
    const auto body = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    std::string page(body);
    if (auto charset = VKParseOperation::charsetFromContentType(contentType)) {
        auto decoded = VKParseOperation::decodePage(body, *charset);
        if (!decoded) return 0;
        page = std::move(*decoded);
    }
    auto links = VKParseOperation::directLinksFromResonse(page);
    if (!links) return 0;
    fuzz::check(links->size() == 4, "not four stream links");
    for (const auto& link : *links) {
        // Only http(s) links are ever probed or stored.
        if (URLIsHTTP(link)) fuzz::check(URLIsHTTP(VKParseOperation::storedDirectURL(link)), "a stored link breaks");
    }
    return 0;
}
