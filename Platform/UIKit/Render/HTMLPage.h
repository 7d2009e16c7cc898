#pragma once
// One web page laid out by litehtml and drawn with Cairo: our own default
// style sheet, text in the fonts the metrics service measures, colours,
// backgrounds, borders, list markers and images. No script runs and no
// outside style sheet is fetched. Images are asked for by address through a
// callback and handed in decoded; a tap resolves to the address of the link
// under it. Coordinates are the page's own, in points, from its top-left.
//
// A page is outside input: it is measured against budgets that no real page
// reaches before the layout engine sees it, since the engine's work can grow
// exponentially with the nesting of tables and shrink-to-fit boxes and its
// parser quadratically with stray tags. A page past a budget is refused with
// a short reason. A page is made and laid out on one thread, then used
// (drawn, hit-tested) on one thread at a time.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <cairo.h>

#include "UIKit/CGGeometry.h"

class FontMetrics;

namespace detail {

// A decoded picture of a page: immutable, shared by the page's layouts. It is
// laid out at its own size and drawn from a surface that may hold fewer
// pixels (decoded at the size it is drawn).
struct HTMLPageImage {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;  // the size the page lays it out at
    HTMLPageImage(cairo_surface_t* s, int w, int h) : surface(s), width(w), height(h) {}
    ~HTMLPageImage();
    HTMLPageImage(const HTMLPageImage&) = delete;
    HTMLPageImage& operator=(const HTMLPageImage&) = delete;
};
using HTMLPageImages = std::map<std::string, std::shared_ptr<const HTMLPageImage>>;

// What a page may cost; past any of these it is refused.
struct HTMLPageBudget {
    static constexpr std::size_t kMaximumSize = 4u * 1024u * 1024u;  // bytes of text
    static constexpr int kMaximumDepth = 256;                        // nesting of elements
    static constexpr std::size_t kMaximumTags = 30'000;
    // Elements, words and spaces: the layout engine makes a box of each.
    static constexpr std::size_t kMaximumNodes = 50'000;
    // The parser keeps a copy of its open elements with every error.
    static constexpr std::size_t kMaximumParseErrors = 1'000;
    // Style selectors of the page, and those times its elements (each pair
    // is matched once).
    static constexpr std::size_t kMaximumSelectors = 10'000;
    static constexpr double kMaximumStyleWork = 2e6;
    // Boxes weighted by how often the engine lays each out again (tables
    // 2.5 times, floats, inline blocks and positioned boxes twice, nested ones
    // multiplied) and by the inline elements around them (which walk them
    // again when the page is drawn or tapped too), plus floats squared. About
    // a microsecond each.
    static constexpr double kMaximumLayoutWork = 1.5e5;
    // Pictures fetched for one page, and the bytes of their answers together.
    static constexpr std::size_t kMaximumImages = 64;
    static constexpr std::size_t kMaximumImageBytes = 64u * 1024u * 1024u;
    // Pixels of one picture as its file states them: a larger one is never
    // decoded. Those of all the page's files, which bound the decoding work.
    static constexpr std::size_t kMaximumImagePixels = 4096u * 4096u;
    static constexpr std::size_t kMaximumPageSourcePixels = 16u * kMaximumImagePixels;
    // Pixels decoded for one page (4 bytes each), at the sizes drawn.
    static constexpr std::size_t kMaximumPagePixels = 6u * 1024u * 1024u * 4u;
};

class HTMLPage {
public:
    // Kept for callers that name them here.
    static constexpr std::size_t kMaximumSize = HTMLPageBudget::kMaximumSize;
    static constexpr int kMaximumDepth = HTMLPageBudget::kMaximumDepth;

    // Called once per image address the page uses (absolute http(s) only).
    using ImageRequest = std::function<void(const std::string& url)>;

    struct Options {
        ImageRequest imageRequest;
        // Pictures that have arrived, by address.
        std::shared_ptr<const HTMLPageImages> images;
        // The metrics the page is measured and drawn with (nullptr: the shared ones).
        std::shared_ptr<FontMetrics> metrics;
    };

    // Nothing when the page is past a budget; *refusal then says which, in a
    // short sentence for a person.
    static std::unique_ptr<HTMLPage> create(const std::string& html, const std::string& baseURL, Options options,
                                            std::string* refusal = nullptr);
    static std::unique_ptr<HTMLPage> create(const std::string& html, const std::string& baseURL,
                                            ImageRequest imageRequest) {
        return create(html, baseURL, Options{std::move(imageRequest), nullptr, nullptr});
    }
    // Why a page would be refused before the layout engine parses it, if it would.
    static std::optional<std::string> refusalBeforeParsing(const std::string& html);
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
    // Every image address asked for so far.
    const std::set<std::string>& requestedImages() const { return _requested; }
    // The estimated layout work (see HTMLPageBudget).
    double layoutWork() const { return _layoutWork; }
    // The size in points the last layout draws a picture at, on each side its
    // style or attributes fix (0 on a side they leave to the picture).
    CGSize drawnImageSize(const std::string& url) const;

    struct Impl;

private:
    HTMLPage() = default;
    std::unique_ptr<Impl> _impl;
    CGFloat _width = 0;
    double _layoutWork = 0;
    std::string _title;
    std::set<std::string> _requested;
    std::map<std::string, CGSize> _drawnImageSizes;
    friend struct Impl;
};

// The deepest element nesting of an HTML text, as a browser would parse it.
int HTMLNestingDepth(const std::string& html);

// What the pictures of one page may cost together. Charged before each
// decode, from the size the picture's header states, so a picture past it is
// never decoded; abandoned once the page is no longer shown. Any thread.
class HTMLPagePictureBudget {
public:
    // Whether a picture of `sourcePixels` in its file, decoded at
    // `decodedPixels`, fits what is left; charged when it does.
    bool charge(std::size_t sourcePixels, std::size_t decodedPixels);
    void abandon() { _abandoned = true; }
    bool abandoned() const { return _abandoned; }

private:
    std::mutex _mutex;
    std::size_t _sourcePixels = 0, _decodedPixels = 0;
    std::atomic<bool> _abandoned{false};
};

// A picture's encoded bytes decoded for a page at most at maxWidth x maxHeight
// pixels (0: unbounded on that side), aspect kept, within the page's budget;
// nothing past the budget or when the bytes are not a picture.
std::shared_ptr<const HTMLPageImage> decodePageImage(const std::string& bytes, std::size_t maxWidth,
                                                     std::size_t maxHeight, HTMLPagePictureBudget& budget);

}  // namespace detail
