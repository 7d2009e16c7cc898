#pragma once
// One web page laid out by litehtml and drawn with Cairo: our own default
// style sheet, text in the fonts the metrics service measures, colours,
// backgrounds, borders, list markers and images. No script runs and no
// outside style sheet is fetched. Images are asked for by address through a
// callback and handed back decoded; a tap resolves to the address of the link
// under it. Coordinates are the page's own, in points, from its top-left.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <cairo.h>

#include "UIKit/CGGeometry.h"

namespace detail {

class HTMLPage {
public:
    // Pages larger than this, or nested deeper than kMaximumDepth, are not laid out.
    static constexpr std::size_t kMaximumSize = 4u * 1024u * 1024u;
    static constexpr int kMaximumDepth = 256;

    // Called once per image address the page uses (absolute http(s) only).
    using ImageRequest = std::function<void(const std::string& url)>;

    // Nothing when the page cannot be laid out safely (too large, too deep).
    static std::unique_ptr<HTMLPage> create(const std::string& html, const std::string& baseURL,
                                            ImageRequest imageRequest);
    ~HTMLPage();
    HTMLPage(const HTMLPage&) = delete;
    HTMLPage& operator=(const HTMLPage&) = delete;

    // Lays the page out for a width; answers its height.
    CGFloat layout(CGFloat width, CGFloat viewportHeight);
    CGFloat width() const { return _width; }
    CGFloat height() const;
    // Draws the part of the page inside clip (page coordinates) into cr,
    // whose user space is the page's.
    void draw(cairo_t* cr, CGRect clip);
    // The absolute address of the link at a point, if any.
    std::optional<std::string> linkAtPoint(CGPoint p);
    // The text of the page's <title>.
    const std::string& title() const { return _title; }
    // An image arrived: its encoded bytes (nothing: it failed). True when the
    // page must be laid out again.
    bool setImageData(const std::string& url, const std::optional<std::string>& bytes);
    // Every image address asked for so far.
    const std::set<std::string>& requestedImages() const { return _requested; }

    struct Impl;

private:
    HTMLPage() = default;
    std::unique_ptr<Impl> _impl;
    CGFloat _width = 0;
    std::string _title;
    std::set<std::string> _requested;
    friend struct Impl;
};

// The deepest element nesting of an HTML text, as a browser would parse it.
int HTMLNestingDepth(const std::string& html);

}  // namespace detail
