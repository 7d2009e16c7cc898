/*
 * Turns an HTML string into a page that litehtml lays out and cairo draws, and first checks the
 * page against HTMLPageBudget so that no costly page reaches the engine. HTMLPage::create runs
 * refusalBeforeParsing: a linear tag scan, then a gumbo parse with a cap on errors, whose tree is
 * counted for depth, nodes and selectors. Only then does litehtml build the document, and its
 * estimated layout work is checked as well. Impl is the document_container that litehtml calls
 * back for fonts, widths, drawing, images and links; through owner it writes the page's title and
 * requested-image set. layout must run before draw, height, drawnImageSize and linkAtPoint give
 * results for the current width; decodePageImage turns fetched bytes into the surfaces the page
 * draws, charging a shared HTMLPagePictureBudget first.
 */
#include "HTMLPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gumbo.h>
#include <litehtml.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "CairoDrawing.h"
#include "Network/URLUtilities.h"
#include "TextPainter.h"
#include "UIKit/CGImage.h"
#include "UIKit/FontMetrics.h"
#include "UIKit/ImageDecoder.h"
#include "UIKit/UIFont.h"

namespace detail {

namespace {

// The browser's defaults, as the pages of the catalogue server need them.
constexpr const char* kDefaultStyleSheet = R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header,
footer, nav, section, article, aside, main, figure, figcaption { display: block; }
head, script, style, title, meta, link, noscript, template, iframe, object, embed { display: none; }
html { color: black; background-color: white; }
body { margin: 8px; line-height: 1.3; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
col { display: table-column; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 0.83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: 0.75em; margin: 1.67em 0; font-weight: bold; }
p, blockquote, ul, ol, dl, fieldset, form { margin: 1em 0; }
blockquote { margin-left: 40px; margin-right: 40px; }
ul, ol, dir, menu { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin: 0; }
ol ol, ul ol { margin: 0; }
dd { margin-left: 40px; }
b, strong, dt { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; margin: 1em 0; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
hr { border: 1px inset gray; margin: 0.5em 0; height: 0; }
center { text-align: center; }
a:link, a:visited { color: #0645ad; text-decoration: underline; }
img { display: inline-block; }
br { display: block; }
)CSS";

// Built on the first call and kept after that. Every document that create makes shares this one
// master sheet, so a change to kDefaultStyleSheet reaches all pages.
litehtml::context& sharedContext() {
    static litehtml::context* context = [] {
        auto* c = new litehtml::context();  // lives for the run: documents keep pointers into it
        c->load_master_stylesheet(kDefaultStyleSheet);
        return c;
    }();
    return *context;
}

// litehtml gives channels from 0 to 255 and cairo takes them from 0 to 1: red 128 becomes about
// 0.502. Alpha passes through too, so a colour with alpha 0 paints nothing.
void setColour(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// litehtml hands the drawing target back as an opaque integer; HTMLPage::draw passes its cairo_t
// cast the same way, so every hdc seen here is that context.
cairo_t* contextOf(litehtml::uint_ptr hdc) { return reinterpret_cast<cairo_t*>(hdc); }

// What a linear pass over the tags finds: how many there are and roughly how
// deep they nest, following the parser's rules closely enough never to see
// much less than its depth: an end tag closes only an element open near the
// top (not across a block, unless it names a block), and a start tag closes
// its own kind or a paragraph only within the parser's scope. The parser's
// time grows with depth times tags, so a deep page is refused before it.
struct TagScan {
    // Each '<' that is followed by a letter, or by '/' and then a letter, whether start or end
    // tag.
    std::size_t tags = 0;
    // The most elements the scan held open at the same time.
    int depth = 0;
};

using Names = std::set<std::string, std::less<>>;

// An end tag whose name is not in this set stops at any open element in it instead of closing past
// it, as the parser does with a stray inline end tag inside a block.
const Names& specialElements() {
    static const Names names = {
        "address",  "applet",  "area",     "article", "aside",  "base",      "basefont",   "bgsound",  "blockquote",
        "body",     "br",      "button",   "caption", "center", "col",       "colgroup",   "dd",       "details",
        "dir",      "div",     "dl",       "dt",      "embed",  "fieldset",  "figcaption", "figure",   "footer",
        "form",     "frame",   "frameset", "h1",      "h2",     "h3",        "h4",         "h5",       "h6",
        "head",     "header",  "hgroup",   "hr",      "html",   "iframe",    "img",        "input",    "li",
        "link",     "listing", "main",     "marquee", "menu",   "meta",      "nav",        "noembed",  "noframes",
        "noscript", "object",  "ol",       "p",       "param",  "plaintext", "pre",        "script",   "section",
        "select",   "source",  "style",    "summary", "table",  "tbody",     "td",         "template", "textarea",
        "tfoot",    "th",      "thead",    "title",   "tr",     "track",     "ul",         "wbr",      "xmp"};
    return names;
}

// Where the parser stops looking for an open element of a kind a start tag closes.
const Names* scopeBoundaries(std::string_view name) {
    static const Names paragraph = {"applet", "button", "caption", "html",     "marquee",
                                    "object", "table",  "td",      "template", "th"};
    static const Names listItem = {"applet", "caption", "html",     "marquee", "object", "ol",
                                   "table",  "td",      "template", "th",      "ul"};
    static const Names definition = {"applet", "caption", "dl", "html",     "marquee",
                                     "object", "table",   "td", "template", "th"};
    static const Names table = {"html", "table", "template"};
    static const Names top = {};
    // A null result, for any other name, means the start tag closes nothing of its own kind.
    if (name == "p") return &paragraph;
    if (name == "li") return &listItem;
    if (name == "dt" || name == "dd") return &definition;
    // A new row or cell closes an open one only as far down as the table that holds it.
    if (name == "tr" || name == "td" || name == "th") return &table;
    // The empty set makes closeOpen look at the top element alone, so an option closes only an
    // option directly above it.
    if (name == "option") return &top;
    return nullptr;
}

// Start tags that close an open paragraph.
const Names& closesParagraph() {
    // Each of these, when it opens, first closes an open p within the paragraph scope.
    static const Names names = {"address", "article", "aside", "blockquote", "center",     "details", "dialog",
                                "dir",     "div",     "dl",    "fieldset",   "figcaption", "figure",  "footer",
                                "form",    "h1",      "h2",    "h3",         "h4",         "h5",      "h6",
                                "header",  "hgroup",  "hr",    "listing",    "main",       "menu",    "nav",
                                "ol",      "p",       "pre",   "section",    "summary",    "table",   "ul"};
    return names;
}

// Reads each '<' once and keeps a stack of open names; the depth it reports follows the parser's
// implied closings only as far as kLookDown reaches, so a page can cost at most that many steps
// per tag.
TagScan scanTags(const std::string& html) {
    static const Names empty = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                "input", "link", "meta", "param", "source", "track", "wbr"};
    // So far down the open elements and no further: the pass stays linear.
    constexpr std::size_t kLookDown = 16;
    TagScan scan;
    std::vector<std::string> open;
    // Closes the nearest open `name` within reach, not past a boundary.
    auto closeOpen = [&](std::string_view name, const Names* boundaries, bool notAcrossSpecial) {
        // With 40 elements open the search reaches the top 16; with 3 open it reaches 3; for
        // option's empty boundary set it reaches 1.
        const std::size_t reach = std::min(open.size(), boundaries && boundaries->empty() ? 1 : kLookDown);
        for (std::size_t k = 1; k <= reach; ++k) {
            // k = 1 is the top of the stack, the element opened last.
            const std::string& at = open[open.size() - k];
            if (at == name) {
                // Dropping the match and everything above it mirrors the parser closing those
                // inner elements implicitly.
                open.resize(open.size() - k);
                return;
            }
            // The search ends without closing anything at a boundary, or, for a non-special end
            // tag, at a special element: </span> does not pop past an open div.
            if ((boundaries && boundaries->count(at)) || (notAcrossSpecial && specialElements().count(at))) return;
        }
    };
    // i + 1 < size keeps html[i + 1] in range; searching from i + 1 also finds a '<' that sits
    // inside another tag's attributes.
    for (std::size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
        const bool closing = html[i + 1] == '/';
        std::size_t begin = i + (closing ? 2 : 1);
        // Text such as "< 3", "<!--" or "</ " is not a tag and is neither counted nor opened.
        if (begin >= html.size() || !std::isalpha(static_cast<unsigned char>(html[begin]))) continue;
        ++scan.tags;
        std::size_t end = begin;
        while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])) && end - begin < 16) ++end;
        std::string name = html.substr(begin, end - begin);
        // Lowercased so that "DIV" and "div" match the name sets and each other.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (closing) {
            // A special end tag may close across special elements; any other stops at the first
            // one.
            closeOpen(name, nullptr, !specialElements().count(name));
            continue;
        }
        if (closesParagraph().count(name)) closeOpen("p", scopeBoundaries("p"), false);
        // p has just been closed within its scope above; doing it again would close a second,
        // outer paragraph.
        if (const Names* boundaries = scopeBoundaries(name); boundaries && name != "p")
            closeOpen(name, boundaries, false);
        // close is at least end, which lies past the '<', so close - 1 stays in range when a '>'
        // is found.
        const auto close = html.find('>', end);
        // Void elements and tags written as "<x/>" never go on the stack, so they add to tags but
        // not to depth.
        if (empty.count(name) || (close != std::string::npos && html[close - 1] == '/')) continue;
        open.push_back(std::move(name));
        scan.depth = std::max(scan.depth, static_cast<int>(open.size()));
    }
    return scan;
}

// Boxes the layout engine makes of a text: one per word and one per space.
std::size_t wordsAndSpaces(const char* text) {
    // Counts runs: "ab  cd" is word, space run, word, so 3. A null or empty text gives 0.
    std::size_t n = 0;
    bool inWord = false, inSpace = false;
    for (const char* c = text; c && *c; ++c) {
        const bool space = std::isspace(static_cast<unsigned char>(*c));
        if (space ? !inSpace : !inWord) ++n;
        inSpace = space;
        inWord = !space;
    }
    return n;
}

// Selectors of a style sheet, over-counted: every rule and every comma.
std::size_t selectorsIn(const char* css) {
    // "a, b { } c { }" gives one comma and two braces, 3, matching its three selectors; braces of
    // at-rules add more.
    std::size_t n = 0;
    for (const char* c = css; c && *c; ++c)
        if (*c == '{' || *c == ',') ++n;
    return n;
}

// nodes also counts the word and space boxes layout will make; selectors only those in style
// elements.
struct TreeCount {
    int depth = 0;
    std::size_t elements = 0, nodes = 0, selectors = 0;
};

// Walks with an explicit stack, so a deep tree costs heap entries rather than call frames. The
// root counts as depth 0.
TreeCount countTree(GumboNode* root) {
    TreeCount count;
    std::vector<std::pair<GumboNode*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        count.depth = std::max(count.depth, depth);
        ++count.nodes;
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            // A text node adds itself plus its boxes: "ab cd" adds 1 + 3 = 4.
            count.nodes += wordsAndSpaces(node->v.text.text);
            continue;
        }
        // Other node kinds, such as comments, count as one node and are not descended.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        ++count.elements;
        const GumboVector& children = node->v.element.children;
        const GumboTag tag = node->v.element.tag;
        // Text that is not laid out: style sheets, scripts and the title.
        const bool unseen = tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_TITLE;
        for (unsigned i = 0; i < children.length; ++i) {
            auto* child = static_cast<GumboNode*>(children.data[i]);
            if (unseen && child->type == GUMBO_NODE_TEXT) {
                if (tag == GUMBO_TAG_STYLE) count.selectors += selectorsIn(child->v.text.text);
                ++count.nodes;
                continue;
            }
            stack.emplace_back(child, depth + 1);
        }
    }
    return count;
}

// The parser with a cap on the errors it keeps.
GumboOutput* parseBounded(const std::string& html) {
    GumboOptions options = kGumboDefaultOptions;
    // refusalBeforeParsing compares the error count with this same constant, so a list that
    // reaches it means the parser hit the cap.
    options.max_errors = static_cast<int>(HTMLPageBudget::kMaximumParseErrors);
    return gumbo_parse_with_options(&options, html.data(), html.size());
}

// How often the engine lays out what is inside a box, for each time the box is laid out.
double relayoutFactor(const litehtml::element& e) {
    const auto display = e.get_display();
    if (display == litehtml::display_table || display == litehtml::display_inline_table) return 2.5;
    const auto position = e.get_element_position();
    if (e.get_float() != litehtml::float_none || display == litehtml::display_inline_block ||
        position == litehtml::element_position_absolute || position == litehtml::element_position_fixed)
        return 2;
    return 1;
}

struct LayoutWork {
    double work = 0;
    std::size_t nodes = 0;
};

// Each inline element walks every box inside it again to gather its line
// boxes, whenever the page is laid out, drawn or tapped: a tenth of a box's
// layout for each inline element that holds it.
constexpr double kInlineWalk = 0.1;

// Stops counting once past the budget: the weights grow exponentially with nesting.
LayoutWork layoutWorkOf(const litehtml::element::ptr& root) {
    struct Pending {
        litehtml::element::ptr element;
        double weight = 1;
        int inlineDepth = 0;  // the inline elements that hold it, up to the first box that is not inline
    };
    LayoutWork total;
    std::size_t floats = 0;
    std::vector<Pending> stack{{root}};
    // Once work passes the budget the loop ends, so for a refused page both work and nodes are
    // partial counts.
    while (!stack.empty() && total.work <= HTMLPageBudget::kMaximumLayoutWork) {
        auto [element, weight, inlineDepth] = std::move(stack.back());
        stack.pop_back();
        if (!element) continue;
        // The element's own factor joins its parent's weight before it is passed down to the
        // children.
        weight *= relayoutFactor(*element);
        ++total.nodes;
        // An element of weight 2 held by 3 inline elements adds 2 × (1 + 0.1 × 3) = 2.6.
        total.work += weight * (1 + kInlineWalk * inlineDepth);
        // Each float is placed against the floats before it.
        if (element->get_float() != litehtml::float_none) total.work += static_cast<double>(++floats);
        // Only display inline carries the count deeper; any other box starts its children again at
        // 0.
        const int childInlineDepth = element->get_display() == litehtml::display_inline ? inlineDepth + 1 : 0;
        const std::size_t n = element->get_children_count();
        for (std::size_t i = 0; i < n; ++i)
            stack.push_back({element->get_child(static_cast<int>(i)), weight, childInlineDepth});
    }
    return total;
}

// Text and lengths past these are drawn at them: no screen shows more.
constexpr int kLargestFont = 1000;
// Caps text widths and converted lengths so the int results that litehtml takes stay far from
// overflow.
constexpr int kLargestLength = 1 << 24;

}  // namespace

// What a font handle stands for; descent places the baseline inside the box in draw_text.
struct HTMLFontItem {
    UIFont font;
    bool underline = false;
    bool strikeout = false;
    double descent = 0;
};

HTMLPageImage::~HTMLPageImage() {
    // The image owns one reference to its surface and gives it up here.
    if (surface) cairo_surface_destroy(surface);
}

// 0 when gumbo returns no output; otherwise the deepest level below the root element.
int HTMLNestingDepth(const std::string& html) {
    GumboOutput* output = parseBounded(html);
    if (!output) return 0;
    int depth = countTree(output->root).depth;
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return depth;
}

// fonts is indexed by handle - 1; images and metrics may be shared with other pages; clicked is
// only filled inside linkAtPoint.
struct HTMLPage::Impl final : litehtml::document_container {
    HTMLPage* owner = nullptr;
    std::string baseURL;
    ImageRequest imageRequest;
    litehtml::document::ptr document;
    std::vector<HTMLFontItem> fonts;
    std::shared_ptr<const HTMLPageImages> images;
    std::shared_ptr<FontMetrics> metrics;
    // Used before the first layout, which replaces both with the width and height it is given.
    int viewportWidth = 320, viewportHeight = 480;
    std::optional<std::string> clicked;

    // Members declared after document would otherwise be destroyed before it; resetting it first
    // keeps fonts, images and metrics alive while it is torn down.
    ~Impl() { document.reset(); }

    // Null for no URL, no image map, or a URL not yet in the map; the map is whatever create was
    // given.
    const HTMLPageImage* imageAt(const std::optional<std::string>& url) const {
        if (!url || !images) return nullptr;
        auto it = images->find(*url);
        return it == images->end() ? nullptr : it->second.get();
    }
    double widthOf(const char* text, const UIFont& font) const { return metrics->widthOfText(text, font); }

    // An empty src gives nothing; a non-empty base argument replaces baseURL; only results that
    // URLIsHTTP accepts are kept.
    std::optional<std::string> resolve(const char* src, const char* base) const {
        if (!src || !*src) return std::nullopt;
        std::string from = base && *base ? std::string(base) : baseURL;
        if (auto absolute = URLResolve(src, from); absolute && URLIsHTTP(*absolute)) return absolute;
        return std::nullopt;
    }

    // The size each picture element is drawn at, on the sides its style fixes
    // in lengths (not in shares of a box that a rotation changes); a picture
    // shown twice takes the larger, and a side left free anywhere stays free.
    std::map<std::string, CGSize> drawnImageSizes() const {
        // A missing key default-inserts a zero size, which the loop then grows.
        std::map<std::string, CGSize> sizes;
        std::set<std::string> freeWidth, freeHeight;
        auto fixed = [](const litehtml::css_length& length) {
            return !length.is_predefined() && length.units() != litehtml::css_units_percentage;
        };
        // An explicit stack again, since the page can be as deep as the budget allows.
        std::vector<litehtml::element::ptr> stack{document->root()};
        while (!stack.empty()) {
            auto element = std::move(stack.back());
            stack.pop_back();
            if (!element) continue;
            for (std::size_t i = 0, n = element->get_children_count(); i < n; ++i)
                stack.push_back(element->get_child(static_cast<int>(i)));
            const char* tag = element->get_tagName();
            if (!tag || std::string_view(tag) != "img") continue;
            auto url = resolve(element->get_attr("src"), nullptr);
            if (!url) continue;
            const litehtml::position box = element->get_placement();
            CGSize& size = sizes[*url];
            // Only lengths that are not predefined (such as auto) and not percentages count as
            // fixed; such a side takes the box's laid-out size.
            if (fixed(element->get_css_width()))
                size.width = std::max<CGFloat>(size.width, box.width);
            else
                freeWidth.insert(*url);
            if (fixed(element->get_css_height()))
                size.height = std::max<CGFloat>(size.height, box.height);
            else
                freeHeight.insert(*url);
        }
        // A free side wins over any fixed one: an image 100 wide in one place and 50% wide in
        // another ends with width 0.
        for (const auto& url : freeWidth) sizes[url].width = 0;
        for (const auto& url : freeHeight) sizes[url].height = 0;
        return sizes;
    }

    const HTMLFontItem* fontOf(litehtml::uint_ptr handle) const {
        // Handles start at 1 because create_font returns the count after pushing, so 0 and
        // anything past the count are unknown.
        if (handle == 0 || handle > fonts.size()) return nullptr;
        return &fonts[handle - 1];
    }

    // ---- document_container ----
    litehtml::uint_ptr create_font(const char* /*faceName*/, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        (void)italic;
        HTMLFontItem item;
        // Sizes past any screen are drawn at the largest one.
        size = std::clamp(size, 1, kLargestFont);
        // Weight 600 and up takes the bold face; italic is not used, so italic text draws upright.
        item.font = UIFont::fontWithName(weight >= 600 ? "HelveticaNeue-Bold" : "HelveticaNeue", size);
        item.underline = decoration & litehtml::font_decoration_underline;
        item.strikeout = decoration & litehtml::font_decoration_linethrough;
        const auto line = metrics->lineMetrics(item.font);
        const double ascent = std::ceil(line.ascender);
        // The descender is negative in the line metrics; negating and rounding up gives a positive
        // pixel count.
        item.descent = std::ceil(-line.descender);
        if (fm) {
            fm->ascent = static_cast<int>(ascent);
            fm->descent = static_cast<int>(item.descent);
            fm->height = static_cast<int>(ascent + item.descent);
            // Estimated as 0.52 of the size: 16 gives 8.
            fm->x_height = static_cast<int>(std::round(size * 0.52));
            // Spaces are drawn when the text is decorated, so the line also runs under them.
            fm->draw_spaces = item.underline || item.strikeout;
        }
        fonts.push_back(item);
        return fonts.size();
    }
    // Fonts stay in the vector until Impl goes, so every handle given out stays valid for the
    // page's life.
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr handle) override {
        const HTMLFontItem* f = fontOf(handle);
        if (!f || !text) return 0;
        // Rounded up so text is never measured narrower than it draws, then capped at
        // kLargestLength.
        return static_cast<int>(std::min(std::ceil(widthOf(text, f->font)), double(kLargestLength)));
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle, litehtml::web_color color,
                   const litehtml::position& pos) override {
        const HTMLFontItem* f = fontOf(handle);
        if (!f || !text || !*text) return;
        cairo_t* cr = contextOf(hdc);
        cairo_save(cr);
        selectFont(cr, f->font);
        setColour(cr, color);
        // The box's bottom minus the font's descent, the same descent litehtml was given as
        // fm->descent.
        const double baseline = pos.bottom() - f->descent;
        cairo_move_to(cr, pos.x, baseline);
        cairo_show_text(cr, text);
        const double w = widthOf(text, f->font);
        // 16pt gives 1, 32pt gives 2, and anything under 16 stays at 1.
        const double thickness = std::max(1.0, f->font.pointSize() / 16);
        if (f->underline) cairo_rectangle(cr, pos.x, baseline + thickness, w, thickness);
        // Placed above the baseline by 30% of the part of the box above it.
        if (f->strikeout) cairo_rectangle(cr, pos.x, baseline - (pos.height - f->descent) * 0.3, w, thickness);
        // One fill covers both bars; with neither the path is empty and nothing is filled.
        cairo_fill(cr);
        cairo_restore(cr);
    }
    int pt_to_px(int pt) const override {
        // 96 pixels per 72 points: 12pt gives 16px, done in long long so a huge pt cannot overflow
        // before the clamp.
        return static_cast<int>(std::clamp<long long>(pt * 96LL / 72, -kLargestLength, kLargestLength));
    }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "HelveticaNeue"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        cairo_t* cr = contextOf(hdc);
        const auto& p = marker.pos;
        cairo_save(cr);
        setColour(cr, marker.color);
        const double r = std::min(p.width, p.height) / 2.0;
        switch (marker.marker_type) {
            case litehtml::list_style_type_circle:
                // Pulled in by half of the 1-wide line so the stroke stays inside the marker box,
                // and never below 0.5.
                cairo_arc(cr, p.x + r, p.y + r, std::max(0.5, r - 0.5), 0, 2 * M_PI);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                break;
            case litehtml::list_style_type_square:
                cairo_rectangle(cr, p.x, p.y, p.width, p.height);
                cairo_fill(cr);
                break;
            case litehtml::list_style_type_disc:
                cairo_arc(cr, p.x + r, p.y + r, r, 0, 2 * M_PI);
                cairo_fill(cr);
                break;
            default:
                // Every other marker type lands here and is drawn as a decimal number with a dot,
                // right-aligned to the marker box; an index of 0 or an unknown font draws nothing.
                if (const HTMLFontItem* f = fontOf(marker.font); f && marker.index > 0) {
                    const std::string text = std::to_string(marker.index) + ".";
                    selectFont(cr, f->font);
                    const double w = widthOf(text.c_str(), f->font);
                    cairo_move_to(cr, p.right() - w, p.bottom());
                    cairo_show_text(cr, text.c_str());
                }
                break;
        }
        cairo_restore(cr);
    }
    void load_image(const char* src, const char* base, bool) override {
        auto url = resolve(src, base);
        // _requested belongs to the page, so each URL is asked for once per page however often
        // litehtml asks; with no imageRequest it is still marked.
        if (!url || owner->_requested.count(*url)) return;
        owner->_requested.insert(*url);
        if (imageRequest) imageRequest(*url);
    }
    void get_image_size(const char* src, const char* base, litehtml::size& sz) override {
        // Stays 0 by 0 until the image is present in the map create was given.
        sz.width = sz.height = 0;
        if (const HTMLPageImage* image = imageAt(resolve(src, base))) {
            sz.width = image->width;
            sz.height = image->height;
        }
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        cairo_t* cr = contextOf(hdc);
        cairo_save(cr);
        // Everything painted below stays within the background's clip box.
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        if (bg.color.alpha > 0) {
            setColour(cr, bg.color);
            cairo_paint(cr);
        }
        const HTMLPageImage* found = imageAt(resolve(bg.image.c_str(), bg.baseurl.c_str()));
        if (found && found->surface && bg.image_size.width > 0 && bg.image_size.height > 0) {
            const HTMLPageImage& image = *found;
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface);
            cairo_matrix_t m;
            // The surface's own pixels, fewer than laid out when decoded at the size drawn.
            cairo_matrix_init_scale(&m, cairo_image_surface_get_width(image.surface) / double(bg.image_size.width),
                                    cairo_image_surface_get_height(image.surface) / double(bg.image_size.height));
            // Moves the tile's origin to the background position, so the first tile starts there.
            cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
            const bool repeatX =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            const bool repeatY =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            cairo_pattern_set_extend(pattern, repeatX || repeatY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
            // With repeat in only one direction, or none, the clip keeps a single row, a single
            // column or the image's own rectangle.
            if (!repeatX || !repeatY) {
                // One direction only: clip the tiling to the image's row or column.
                double x = repeatX ? bg.clip_box.x : bg.position_x;
                double y = repeatY ? bg.clip_box.y : bg.position_y;
                double w = repeatX ? bg.clip_box.width : bg.image_size.width;
                double h = repeatY ? bg.clip_box.height : bg.image_size.height;
                cairo_rectangle(cr, x, y, w, h);
                cairo_clip(cr);
            }
            cairo_set_source(cr, pattern);
            cairo_paint(cr);
            // cairo_set_source keeps its own reference to the pattern, so dropping this one after
            // painting is enough.
            cairo_pattern_destroy(pattern);
        }
        cairo_restore(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& box,
                      bool) override {
        cairo_t* cr = contextOf(hdc);
        // Each side is a filled rectangle, corners overlapping; styles other than none and hidden
        // draw as a solid fill.
        auto side = [cr](const litehtml::border& border, double x, double y, double w, double h) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden || border.color.alpha == 0)
                return;
            setColour(cr, border.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        cairo_save(cr);
        side(b.top, box.x, box.y, box.width, b.top.width);
        side(b.bottom, box.x, box.bottom() - b.bottom.width, box.width, b.bottom.width);
        side(b.left, box.x, box.y, b.left.width, box.height);
        side(b.right, box.right() - b.right.width, box.y, b.right.width, box.height);
        cairo_restore(cr);
    }
    // A null caption sets an empty title.
    void set_caption(const char* caption) override { owner->_title = caption ? caption : ""; }
    void set_base_url(const char* base) override {
        // Only a base that resolves against the current baseURL to an http address replaces it;
        // otherwise the old one stays.
        if (auto url = resolve(base, nullptr)) baseURL = *url;
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char* url, const litehtml::element::ptr&) override {
        // The resolved address, or the link text as written when it cannot be resolved.
        if (url && *url) clicked = URLResolve(url, baseURL).value_or(url);
    }
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        // Uses the root locale, so no language-specific case rules apply; capitalize changes only
        // the first UTF-16 unit of the whole text.
        auto u = icu::UnicodeString::fromUTF8(text);
        if (tt == litehtml::text_transform_uppercase)
            u.toUpper(icu::Locale::getRoot());
        else if (tt == litehtml::text_transform_lowercase)
            u.toLower(icu::Locale::getRoot());
        else if (tt == litehtml::text_transform_capitalize && u.length() > 0)
            u.replace(0, 1, icu::UnicodeString(u, 0, 1).toUpper(icu::Locale::getRoot()));
        text.clear();
        u.toUTF8String(text);
    }
    // Outside style sheets are never fetched.
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override { text.clear(); }
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, viewportWidth, viewportHeight);
    }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null here makes litehtml build its own element for every tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = viewportWidth;
        media.height = media.device_height = viewportHeight;
        // Fixed values, so colour and resolution media queries always see the same screen.
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }
};

// Checks from cheapest to most costly, and returns the first reason met, or nothing for a page
// that passes all.
std::optional<std::string> HTMLPage::refusalBeforeParsing(const std::string& html) {
    using B = HTMLPageBudget;
    if (html.size() > B::kMaximumSize) return "The page is too large.";
    // The linear look first: the parser's own time grows faster than the
    // text on deep or stray-tag pages, and its tree is needed for the rest.
    const TagScan scan = scanTags(html);
    if (scan.tags > B::kMaximumTags) return "The page has too many elements.";
    // The scan's depth is only approximate, so it is given four times the limit here; the parsed
    // tree's exact depth is checked below.
    if (scan.depth > 4 * B::kMaximumDepth) return "The page is nested too deeply.";
    GumboOutput* output = parseBounded(html);
    if (!output) return "The page could not be read.";
    const TreeCount count = countTree(output->root);
    // errors has reached the cap set in parseBounded, so the real count may be higher.
    const bool malformed = output->errors.length >= B::kMaximumParseErrors;
    // The tree is freed before any reason is returned, so every refusal below leaves nothing
    // behind.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    // The layout engine recurses along the nesting.
    if (count.depth > B::kMaximumDepth) return "The page is nested too deeply.";
    if (malformed) return "The page has too many mistakes.";
    if (count.nodes > B::kMaximumNodes) return "The page has too many elements.";
    if (count.selectors > B::kMaximumSelectors ||
        double(count.selectors) * double(count.elements) > B::kMaximumStyleWork)
        return "The page has too many style rules.";
    return std::nullopt;
}

std::unique_ptr<HTMLPage> HTMLPage::create(const std::string& html, const std::string& baseURL, Options options,
                                           std::string* refusal) {
    auto refuse = [refusal](std::string why) -> std::unique_ptr<HTMLPage> {
        if (refusal) *refusal = std::move(why);
        return nullptr;
    };
    if (auto why = refusalBeforeParsing(html)) return refuse(*why);
    std::unique_ptr<HTMLPage> page(new HTMLPage());
    auto& impl = page->_impl;
    impl = std::make_unique<Impl>();
    // Gives the callbacks access to the page's requested-image set and title.
    impl->owner = page.get();
    impl->baseURL = baseURL;
    impl->imageRequest = std::move(options.imageRequest);
    impl->images = std::move(options.images);
    impl->metrics = options.metrics ? std::move(options.metrics) : FontMetrics::shared();
    // Every field the callbacks read is filled before this call, so any callback made while the
    // document is built finds them.
    impl->document = litehtml::document::createFromString(html.c_str(), impl.get(), &sharedContext());
    if (!impl->document) return refuse("The page could not be read.");
    const LayoutWork work = layoutWorkOf(impl->document->root());
    page->_layoutWork = work.work;
    if (work.nodes > HTMLPageBudget::kMaximumNodes) return refuse("The page has too many elements.");
    if (work.work > HTMLPageBudget::kMaximumLayoutWork) return refuse("The page's layout is too complex.");
    return page;
}

HTMLPage::~HTMLPage() = default;

CGFloat HTMLPage::layout(CGFloat width, CGFloat viewportHeight) {
    // A width of 0 or less becomes 1; the viewport takes the whole part of it.
    _width = std::max<CGFloat>(1, width);
    _impl->viewportWidth = static_cast<int>(_width);
    _impl->viewportHeight = static_cast<int>(std::max<CGFloat>(1, viewportHeight));
    // Media queries are evaluated again for the new viewport before rendering at its width.
    _impl->document->media_changed();
    _impl->document->render(_impl->viewportWidth);
    // Gathered after render because placements change with the width, for example after a
    // rotation.
    _drawnImageSizes = _impl->drawnImageSizes();
    return height();
}

CGSize HTMLPage::drawnImageSize(const std::string& url) const {
    auto it = _drawnImageSizes.find(url);
    // Zero for an image not on the page; a free side also reads as zero.
    return it == _drawnImageSizes.end() ? CGSizeZero : it->second;
}

CGFloat HTMLPage::height() const { return _impl->document->height(); }

void HTMLPage::draw(cairo_t* cr, CGRect clip) {
    // Floor and ceiling plus one so partly covered pixels are drawn: x 10.5 with width 20.2 gives
    // x 10 and width 22.
    litehtml::position area(static_cast<int>(std::floor(clip.origin.x)), static_cast<int>(std::floor(clip.origin.y)),
                            static_cast<int>(std::ceil(clip.size.width)) + 1,
                            static_cast<int>(std::ceil(clip.size.height)) + 1);
    cairo_save(cr);
    cairo_rectangle(cr, clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
    cairo_clip(cr);
    // Drawn at the page's origin; the clip above keeps painting inside the given rectangle.
    _impl->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
    cairo_restore(cr);
}

// Plays a full press and release at the point so litehtml runs its own hit testing and, over a
// link, calls on_anchor_click.
std::optional<std::string> HTMLPage::linkAtPoint(CGPoint p) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    litehtml::position::vector boxes;
    _impl->clicked.reset();
    _impl->document->on_lbutton_down(x, y, x, y, boxes);
    _impl->document->on_lbutton_up(x, y, x, y, boxes);
    // Clears the hover state the press left behind, so the next tap starts fresh.
    _impl->document->on_mouse_leave(boxes);
    // Returns the link found and leaves clicked empty for the next call.
    return std::exchange(_impl->clicked, std::nullopt);
}

// All or nothing: a refused picture adds nothing to either total.
bool HTMLPagePictureBudget::charge(std::size_t sourcePixels, std::size_t decodedPixels) {
    using B = HTMLPageBudget;
    std::lock_guard lock(_mutex);
    // Subtracting from the limit instead of adding to the total keeps the comparison free of
    // overflow; once abandoned, every charge is refused.
    if (_abandoned || sourcePixels > B::kMaximumImagePixels ||
        sourcePixels > B::kMaximumPageSourcePixels - _sourcePixels ||
        decodedPixels > B::kMaximumPagePixels - _decodedPixels)
        return false;
    _sourcePixels += sourcePixels;
    _decodedPixels += decodedPixels;
    return true;
}

std::shared_ptr<const HTMLPageImage> decodePageImage(const std::string& bytes, std::size_t maxWidth,
                                                     std::size_t maxHeight, HTMLPagePictureBudget& budget) {
    // Laid out at the size its header states; a side past this would not lay out.
    const auto size = peekImageSize(bytes);
    // A side past this is refused before any pixel is decoded.
    constexpr std::size_t kLongestSide = INT16_MAX;
    if (!size || size->width == 0 || size->height == 0 || size->width > kLongestSide || size->height > kLongestSide)
        return nullptr;
    DecodeBudget drawn;
    drawn.maxPixels = HTMLPageBudget::kMaximumImagePixels;
    drawn.maxWidth = maxWidth;
    drawn.maxHeight = maxHeight;
    // The decoded size fits maxWidth, maxHeight and the per-image pixel cap; the budget is charged
    // for the source's pixels and for these.
    const ImageSize decoded = fittedImageSize(*size, drawn);
    if (!budget.charge(size->width * size->height, decoded.width * decoded.height)) return nullptr;
    auto image = CGImage::decode(bytes, drawn);
    if (!image) return nullptr;
    cairo_surface_t* s = createCairoSurface(*image);
    if (!s) return nullptr;
    // Carries the header's size, which layout uses, while the surface may be smaller;
    // draw_background scales it to the laid-out size.
    return std::make_shared<const HTMLPageImage>(s, static_cast<int>(size->width), static_cast<int>(size->height));
}

}  // namespace detail
