/*
 * Builds the hostile test pages as HTML strings. Each generator repeats one small markup piece the
 * requested number of times and wraps the result with framed into one full document, so the page
 * size grows linearly with the count. gzipped packs any bytes with the project's DeflateStream in
 * gzip wrapping, passing the whole input in one feed before finish.
 */
#include "Support/CatalogueRoutes/HostilePages.h"

#include <string>

#include "Support/Deflate.h"

namespace fixtures {

namespace {

// The FAQ text shared by the nested-table, style-sheet and plain pages: four question paragraphs.
constexpr const char* kQuestions =
    "<h1>FAQ</h1><p><b>What is Plovix?</b> A catalogue of movies, TV shows and music videos.</p>"
    "<p><b>How do I download a video?</b> Open a title, choose a language and a quality, then tap DOWNLOAD.</p>"
    "<p><b>Why does a video not play?</b> Some videos are not available in every country.</p>"
    "<p><b>What is turbo mode?</b> It lets more downloads run at once for a while.</p>";

// `head` lands inside <head> and `body` inside <body>, so style sheets must be passed as head and
// visible content as body.
std::string framed(const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>FAQ</title>" + head + "</head><body>" + body +
           "</body></html>";
}

}  // namespace

std::string nestedTablesPage(int levels) {
    std::string body;
    // Opens `levels` tables, rows and cells and never closes them; zero or fewer levels gives the
    // bare FAQ page.
    for (int i = 0; i < levels; ++i) body += "<table><tr><td>";
    body += kQuestions;
    return framed("", body);
}

std::string strayEndTagsPage(int count) {
    std::string body;
    body.reserve(static_cast<std::size_t>(count) * 10);
    // Each piece is exactly 10 bytes, matching the reserve; the spans stay open while the end tags
    // name an element never opened.
    for (int i = 0; i < count; ++i) body += "<span></x>";
    return framed("", body);
}

std::string manyStyleRulesPage(int rules) {
    std::string css = "<style>";
    css.reserve(static_cast<std::size_t>(rules) * 37);
    // Each rule gets its own class, div.r0 up to div.r<rules-1>, so no two rules coincide; the
    // reserve is only a size estimate.
    for (int i = 0; i < rules; ++i) css += "div.r" + std::to_string(i) + " p > b { color: #123456; }\n";
    return framed(css + "</style>", kQuestions);
}

std::string manyPicturesPage(int count, const std::string& prefix) {
    std::string body = "<h1>Pictures</h1>";
    // With prefix "/p/" and count 2 this gives pictures /p/0.png and /p/1.png.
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
    DeflateStream packed(DeflateStream::Wrapping::Gzip);
    packed.feed(bytes.data(), bytes.size());
    return packed.finish();
}

}  // namespace fixtures
