// The catalogue server's web pages: FAQ, movie order, problem reports and the
// promotion, each a heading, paragraphs, a picture and links, served fresh
// with a cookie; the page says whether the request carried that cookie.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Support/CatalogueRoutes/CatalogueRoutes.h"
#include "Support/CatalogueRoutes/HostilePages.h"

namespace fixtures {

namespace {

// Name of the cookie that sendPage sets on every page and that carriesVisitCookie looks for in the
// request.
constexpr const char* kVisitCookie = "plovix_visit";
// Read by sendPage for every page and written through setPagesCompressed, possibly from another
// thread, hence atomic; pages go out uncompressed until a test turns this on.
std::atomic<bool> gPagesCompressed{false};

// A 96 x 64 picture: a yellow band over a dark ground, as a PNG file.
std::string picture() {
    const std::uint8_t band[3] = {0xff, 0xc8, 0x01};
    // The callback gets x, y and a channel index c. Rows 21 to 43 take band[c] and every other row
    // takes 0x1d in all three channels, so the band covers 23 of the 64 rows: y = 20 is ground and
    // y = 21 is band.
    return rgbPNG(96, 64, [&](int, int y, int c) { return y > 20 && y < 44 ? band[c] : std::uint8_t{0x1d}; });
}

// Replaces <, >, & and " with their entities and copies every other character unchanged; an empty
// input gives an empty output. The routes apply it to query values they echo back into a page.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Builds a whole document: the heading as title and h1, the picture served by addWebPageRoutes,
// each paragraph in its own p element, the fixed link list, then the cookie note. Heading and
// paragraphs go in as given, so they may carry markup.
std::string page(const std::string& heading, const std::vector<std::string>& paragraphs, bool cookieSent) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + heading +
        "</title><style>body{font-size:16px;color:#222} h1{color:#1d1d1d} .note{color:#666}</style></head><body>"
        "<h1>" +
        heading + "</h1><p><img src=\"/web/images/plovix.png\" width=\"96\" height=\"64\" alt=\"Plovix\"></p>";
    // Paragraph order is kept; an empty vector leaves only the picture, the links and the note.
    for (const auto& p : paragraphs) html += "<p>" + p + "</p>";
    html +=
        "<ul><li><a href=\"/api/plovix/faq/\">FAQ</a></li><li><a href=\"/api/plovix/order_film/\">Order a "
        "movie</a></li><li><a href=\"http://www.plovix-app.com/\">The Plovix web site</a></li></ul>";
    html += std::string("<p class=\"note\">Cookie received: ") + (cookieSent ? "yes" : "no") + "</p>";
    return html + "</body></html>";
}

// True when "plovix_visit=" appears anywhere in the Cookie header; with no Cookie header the value
// is empty and the answer is false.
bool carriesVisitCookie(const httplib::Request& req) {
    return req.get_header_value("Cookie").find(std::string(kVisitCookie) + "=") != std::string::npos;
}

void sendPage(httplib::Response& res, const std::string& html) {
    // The cookie lives one hour (3600 s) on every path, so the next page requested by the same
    // client reports "yes".
    res.set_header("Set-Cookie", std::string(kVisitCookie) + "=1; Path=/; Max-Age=3600");
    // Cacheable on purpose: the web page screens must still load it fresh.
    res.set_header("Cache-Control", "max-age=600");
    // Compression off sends the HTML as is; on, the body is gzipped and marked with
    // Content-Encoding so the client has to unpack it. The content type is the same either way.
    if (!gPagesCompressed) {
        res.set_content(html, "text/html; charset=utf-8");
        return;
    }
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gzipped(html), "text/html; charset=utf-8");
}

}  // namespace

// Takes effect from the next page sent; the picture route never reads it.
void setPagesCompressed(bool compressed) { gPagesCompressed = compressed; }

// Each pattern starts with "/+" so one or more leading slashes match, and the page patterns end in
// "/?" so the trailing slash is optional.
void addWebPageRoutes(httplib::Server& server, const CatalogueServer&) {
    server.Get("/+web/images/plovix\\.png", [](const httplib::Request&, httplib::Response& res) {
        // Built on the first request and kept for the life of the process; every later request
        // sends the same bytes.
        static const std::string png = picture();
        res.set_content(png, "image/png");
    });
    server.Get("/+api/plovix/faq/?", [](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> paragraphs = {
            "<b>What is Plovix?</b> A catalogue of movies, TV shows and music videos that you can watch or keep "
            "on your device.",
            "<b>How do I download a video?</b> Open a title, choose a language and a quality, then tap DOWNLOAD. "
            "The download queue shows its progress.",
            "<b>Why does a video not play?</b> Some videos are not available in every country. Try another "
            "language or quality, or <a href=\"/api/plovix/report_problem/?type=faq&amp;id=0&amp;version=0\">report "
            "the problem</a>.",
            "<b>What is turbo mode?</b> It lets more downloads run at once for a while."};
        // Adds filler questions 1 to 6 after the four fixed ones, ten paragraphs in all.
        for (int i = 1; i <= 6; ++i)
            paragraphs.push_back("<b>Question " + std::to_string(i) +
                                 ".</b> Answers to the questions our users ask most often are collected on this "
                                 "page and kept up to date with every release of the application.");
        sendPage(res, page("FAQ", paragraphs, carriesVisitCookie(req)));
    });
    server.Get("/+api/plovix/order_film/?", [](const httplib::Request& req, httplib::Response& res) {
        sendPage(res, page("Order a movie",
                           {"Missing a movie in the catalogue? Tell us its title and year, and we will look for it.",
                            "Orders are read every week; the most wanted titles come first."},
                           carriesVisitCookie(req)));
    });
    server.Get("/+api/plovix/report_problem/?", [](const httplib::Request& req, httplib::Response& res) {
        // A missing parameter comes out empty: "?type=faq" alone gives "About: type faq, id ,
        // version ."
        std::string about = "type " + escape(req.get_param_value("type")) + ", id " +
                            escape(req.get_param_value("id")) + ", version " + escape(req.get_param_value("version"));
        // Season and episode are added only when season is present; episode is read even when
        // absent and then shows empty.
        if (req.has_param("season"))
            about += ", season " + escape(req.get_param_value("season")) + ", episode " +
                     escape(req.get_param_value("episode"));
        sendPage(res, page("Report a problem", {"Thank you for telling us what went wrong.", "About: " + about + "."},
                           carriesVisitCookie(req)));
    });
    server.Get("/+applift/show/?", [](const httplib::Request& req, httplib::Response& res) {
        sendPage(res, page("Today's offer",
                           {"Try the applications of our partners.", "Offer " + escape(req.get_param_value("r")) + "."},
                           carriesVisitCookie(req)));
    });
}

}  // namespace fixtures
