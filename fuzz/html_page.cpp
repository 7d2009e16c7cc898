// A web page as the web view shows it: read against the budgets, laid out,
// drawn (with a picture for every address it asks for), and hit-tested for
// links. Input: one byte for the width, then the page.
#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <cairo.h>

#include "FuzzSupport.h"
#include "Network/URLUtilities.h"
#include "UIKit/Render/HTMLPage.h"

namespace {

// A 3 x 2 picture standing in for every picture of the page.
std::shared_ptr<const detail::HTMLPageImage> smallPicture() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    return std::make_shared<const detail::HTMLPageImage>(s, 3, 2);
}

void drawAndHitTest(detail::HTMLPage& page, double width) {
    const double height = page.layout(width, 480);
    fuzz::check(height >= 0, "a negative page height");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    // The top, a part further down, and the bottom of the page: drawn, and
    // tapped across. A few taps do: each walks the whole page, and a grid of
    // them cost most of the run without reaching more of the code.
    for (double y : {0.0, height / 2, std::max(0.0, height - 64)}) {
        cairo_save(cr);
        cairo_translate(cr, 0, -y);
        page.draw(cr, CGRectMake(0, y, 64, 64));
        cairo_restore(cr);
        for (double x = width / 8; x < width; x += width / 4) page.linkAtPoint({x, y + 20});
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const double width = 64 + data[0] * 4;
    const std::string html(fuzz::text(data + 1, size - 1));
    auto page = detail::HTMLPage::create(html, "http://pages.test/dir/page.html", nullptr);
    if (!page) return 0;
    for (const auto& url : page->requestedImages()) fuzz::check(URLIsHTTP(url), "a picture address that is not http");
    drawAndHitTest(*page, width);
    if (page->requestedImages().empty()) return 0;
    // Again, with every picture arrived.
    auto images = std::make_shared<detail::HTMLPageImages>();
    for (const auto& url : page->requestedImages()) (*images)[url] = smallPicture();
    detail::HTMLPage::Options options;
    options.images = images;
    auto withPictures = detail::HTMLPage::create(html, "http://pages.test/dir/page.html", options);
    fuzz::check(withPictures != nullptr, "a page refused once its pictures arrived");
    drawAndHitTest(*withPictures, width);
    return 0;
}
