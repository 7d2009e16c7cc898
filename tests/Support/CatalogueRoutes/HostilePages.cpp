#include "Support/CatalogueRoutes/HostilePages.h"

#include <zlib.h>

#include <vector>

namespace fixtures {

namespace {

constexpr const char* kQuestions =
    "<h1>FAQ</h1><p><b>What is Plovix?</b> A catalogue of movies, TV shows and music videos.</p>"
    "<p><b>How do I download a video?</b> Open a title, choose a language and a quality, then tap DOWNLOAD.</p>"
    "<p><b>Why does a video not play?</b> Some videos are not available in every country.</p>"
    "<p><b>What is turbo mode?</b> It lets more downloads run at once for a while.</p>";

std::string framed(const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>FAQ</title>" + head + "</head><body>" + body +
           "</body></html>";
}

}  // namespace

std::string nestedTablesPage(int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i) body += "<table><tr><td>";
    body += kQuestions;
    return framed("", body);
}

std::string strayEndTagsPage(int count) {
    std::string body;
    body.reserve(static_cast<std::size_t>(count) * 10);
    for (int i = 0; i < count; ++i) body += "<span></x>";
    return framed("", body);
}

std::string manyStyleRulesPage(int rules) {
    std::string css = "<style>";
    css.reserve(static_cast<std::size_t>(rules) * 37);
    for (int i = 0; i < rules; ++i) css += "div.r" + std::to_string(i) + " p > b { color: #123456; }\n";
    return framed(css + "</style>", kQuestions);
}

std::string manyPicturesPage(int count, const std::string& prefix) {
    std::string body = "<h1>Pictures</h1>";
    for (int i = 0; i < count; ++i) body += "<img src=\"" + prefix + std::to_string(i) + ".png\" alt=\"\">";
    return framed("", body);
}

std::string manyFloatsPage(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) body += "<div style=\"float:left\">box " + std::to_string(i) + "</div>";
    return framed("", body);
}

std::string questionsPage() { return framed("", kQuestions); }

std::string gzipped(const std::string& bytes) {
    z_stream z{};
    // 16 + the largest window: a gzip header and trailer around the deflate stream.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::vector<Bytef> out(1 << 16);
    std::string packed;
    do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        packed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    deflateEnd(&z);
    return packed;
}

}  // namespace fixtures
