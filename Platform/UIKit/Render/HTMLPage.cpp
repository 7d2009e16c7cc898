#include "HTMLPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include <gumbo.h>
#include <litehtml.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Network/URLUtilities.h"
#include "TextPainter.h"
#include "UIKit/ImageDecoder.h"
#include "UIKit/TextLayout.h"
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

litehtml::context& sharedContext() {
    static litehtml::context* context = [] {
        auto* c = new litehtml::context();  // lives for the run: documents keep pointers into it
        c->load_master_stylesheet(kDefaultStyleSheet);
        return c;
    }();
    return *context;
}

cairo_surface_t* surfaceFromBytes(const std::string& bytes, int& w, int& h) {
    auto decoded = decodeImage(bytes);
    if (!decoded) return nullptr;
    w = static_cast<int>(decoded->width);
    h = static_cast<int>(decoded->height);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &decoded->pixels[(static_cast<std::size_t>(y) * decoded->width + x) * 4];
            const std::uint32_t a = p[3];
            auto pre = [a](std::uint8_t c) { return (std::uint32_t{c} * a + 127) / 255; };
            row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

void setColour(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

cairo_t* contextOf(litehtml::uint_ptr hdc) { return reinterpret_cast<cairo_t*>(hdc); }

int depthOf(GumboNode* root) {
    // Iterative: the parser's tree may be as deep as the text is long.
    int deepest = 0;
    std::vector<std::pair<GumboNode*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.emplace_back(static_cast<GumboNode*>(children.data[i]), depth + 1);
    }
    return deepest;
}

// A linear estimate of the nesting from the tags' text alone: the parser
// takes time that grows faster than the page for deep nesting, so a page that
// is plainly too deep is refused before it is parsed.
int roughNestingDepth(const std::string& html) {
    static const std::set<std::string> empty = {"area", "base", "br",    "col",    "embed", "hr",  "img",     "input",
                                                "link", "meta", "param", "source", "track", "wbr", "!doctype"};
    int depth = 0, deepest = 0;
    for (std::size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
        const char next = html[i + 1];
        if (next == '/') {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) continue;
        std::size_t end = i + 1;
        while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end]))) ++end;
        std::string name = html.substr(i + 1, end - i - 1);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto close = html.find('>', end);
        const bool selfClosing = close != std::string::npos && close > 0 && html[close - 1] == '/';
        if (empty.count(name) || selfClosing) continue;
        deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

}  // namespace

struct HTMLFontItem {
    UIFont font;
    bool underline = false;
    bool strikeout = false;
    double descent = 0;
};

struct HTMLPageImage {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
};

int HTMLNestingDepth(const std::string& html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!output) return 0;
    int depth = depthOf(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return depth;
}

struct HTMLPage::Impl final : litehtml::document_container {
    HTMLPage* owner = nullptr;
    std::string baseURL;
    ImageRequest imageRequest;
    litehtml::document::ptr document;
    std::vector<HTMLFontItem> fonts;
    std::map<std::string, HTMLPageImage> images;
    int viewportWidth = 320, viewportHeight = 480;
    int clipDepth = 0;
    std::optional<std::string> clicked;

    ~Impl() {
        document.reset();
        for (auto& [url, image] : images)
            if (image.surface) cairo_surface_destroy(image.surface);
    }

    std::optional<std::string> resolve(const char* src, const char* base) const {
        if (!src || !*src) return std::nullopt;
        std::string from = base && *base ? std::string(base) : baseURL;
        if (auto absolute = URLResolve(src, from); absolute && URLIsHTTP(*absolute)) return absolute;
        return std::nullopt;
    }

    const HTMLFontItem* fontOf(litehtml::uint_ptr handle) const {
        if (handle == 0 || handle > fonts.size()) return nullptr;
        return &fonts[handle - 1];
    }

    // ---- document_container ----
    litehtml::uint_ptr create_font(const char* /*faceName*/, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        (void)italic;
        HTMLFontItem item;
        item.font = UIFont::fontWithName(weight >= 600 ? "HelveticaNeue-Bold" : "HelveticaNeue", std::max(1, size));
        item.underline = decoration & litehtml::font_decoration_underline;
        item.strikeout = decoration & litehtml::font_decoration_linethrough;
        const double ascent = std::ceil(item.font.ascender());
        item.descent = std::ceil(-item.font.descender());
        if (fm) {
            fm->ascent = static_cast<int>(ascent);
            fm->descent = static_cast<int>(item.descent);
            fm->height = static_cast<int>(ascent + item.descent);
            fm->x_height = static_cast<int>(std::round(size * 0.52));
            fm->draw_spaces = item.underline || item.strikeout;
        }
        fonts.push_back(item);
        return fonts.size();
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr handle) override {
        const HTMLFontItem* f = fontOf(handle);
        if (!f || !text) return 0;
        return static_cast<int>(std::ceil(TextLayout::widthOfLine(text, f->font)));
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle, litehtml::web_color color,
                   const litehtml::position& pos) override {
        const HTMLFontItem* f = fontOf(handle);
        if (!f || !text || !*text) return;
        cairo_t* cr = contextOf(hdc);
        cairo_save(cr);
        selectFont(cr, f->font);
        setColour(cr, color);
        const double baseline = pos.bottom() - f->descent;
        cairo_move_to(cr, pos.x, baseline);
        cairo_show_text(cr, text);
        const double w = TextLayout::widthOfLine(text, f->font);
        const double thickness = std::max(1.0, f->font.pointSize() / 16);
        if (f->underline) cairo_rectangle(cr, pos.x, baseline + thickness, w, thickness);
        if (f->strikeout) cairo_rectangle(cr, pos.x, baseline - f->font.ascender() * 0.3, w, thickness);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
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
                if (const HTMLFontItem* f = fontOf(marker.font); f && marker.index > 0) {
                    const std::string text = std::to_string(marker.index) + ".";
                    selectFont(cr, f->font);
                    const double w = TextLayout::widthOfLine(text, f->font);
                    cairo_move_to(cr, p.right() - w, p.bottom());
                    cairo_show_text(cr, text.c_str());
                }
                break;
        }
        cairo_restore(cr);
    }
    void load_image(const char* src, const char* base, bool) override {
        auto url = resolve(src, base);
        if (!url || owner->_requested.count(*url)) return;
        owner->_requested.insert(*url);
        images.emplace(*url, HTMLPageImage{});
        if (imageRequest) imageRequest(*url);
    }
    void get_image_size(const char* src, const char* base, litehtml::size& sz) override {
        sz.width = sz.height = 0;
        auto url = resolve(src, base);
        if (!url) return;
        auto it = images.find(*url);
        if (it == images.end() || !it->second.surface) return;
        sz.width = it->second.width;
        sz.height = it->second.height;
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        cairo_t* cr = contextOf(hdc);
        cairo_save(cr);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        if (bg.color.alpha > 0) {
            setColour(cr, bg.color);
            cairo_paint(cr);
        }
        auto url = resolve(bg.image.c_str(), bg.baseurl.c_str());
        auto it = url ? images.find(*url) : images.end();
        if (it != images.end() && it->second.surface && bg.image_size.width > 0 && bg.image_size.height > 0) {
            const HTMLPageImage& image = it->second;
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, double(image.width) / bg.image_size.width,
                                    double(image.height) / bg.image_size.height);
            cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
            const bool repeatX =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            const bool repeatY =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            cairo_pattern_set_extend(pattern, repeatX || repeatY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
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
            cairo_pattern_destroy(pattern);
        }
        cairo_restore(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& box,
                      bool) override {
        cairo_t* cr = contextOf(hdc);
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
    void set_caption(const char* caption) override { owner->_title = caption ? caption : ""; }
    void set_base_url(const char* base) override {
        if (auto url = resolve(base, nullptr)) baseURL = *url;
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char* url, const litehtml::element::ptr&) override {
        if (url && *url) clicked = URLResolve(url, baseURL).value_or(url);
    }
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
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
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = viewportWidth;
        media.height = media.device_height = viewportHeight;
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

std::unique_ptr<HTMLPage> HTMLPage::create(const std::string& html, const std::string& baseURL,
                                           ImageRequest imageRequest) {
    // A page the layout engine could not take whole (its recursion follows the nesting).
    if (html.size() > kMaximumSize || roughNestingDepth(html) > 4 * kMaximumDepth ||
        HTMLNestingDepth(html) > kMaximumDepth)
        return nullptr;
    std::unique_ptr<HTMLPage> page(new HTMLPage());
    page->_impl = std::make_unique<Impl>();
    page->_impl->owner = page.get();
    page->_impl->baseURL = baseURL;
    page->_impl->imageRequest = std::move(imageRequest);
    page->_impl->document = litehtml::document::createFromString(html.c_str(), page->_impl.get(), &sharedContext());
    if (!page->_impl->document) return nullptr;
    return page;
}

HTMLPage::~HTMLPage() = default;

CGFloat HTMLPage::layout(CGFloat width, CGFloat viewportHeight) {
    _width = std::max<CGFloat>(1, width);
    _impl->viewportWidth = static_cast<int>(_width);
    _impl->viewportHeight = static_cast<int>(std::max<CGFloat>(1, viewportHeight));
    _impl->document->media_changed();
    _impl->document->render(_impl->viewportWidth);
    return height();
}

CGFloat HTMLPage::height() const { return _impl->document->height(); }

void HTMLPage::draw(cairo_t* cr, CGRect clip) {
    litehtml::position area(static_cast<int>(std::floor(clip.origin.x)), static_cast<int>(std::floor(clip.origin.y)),
                            static_cast<int>(std::ceil(clip.size.width)) + 1,
                            static_cast<int>(std::ceil(clip.size.height)) + 1);
    cairo_save(cr);
    cairo_rectangle(cr, clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
    cairo_clip(cr);
    _impl->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
    cairo_restore(cr);
}

std::optional<std::string> HTMLPage::linkAtPoint(CGPoint p) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    litehtml::position::vector boxes;
    _impl->clicked.reset();
    _impl->document->on_lbutton_down(x, y, x, y, boxes);
    _impl->document->on_lbutton_up(x, y, x, y, boxes);
    _impl->document->on_mouse_leave(boxes);
    return std::exchange(_impl->clicked, std::nullopt);
}

bool HTMLPage::setImageData(const std::string& url, const std::optional<std::string>& bytes) {
    auto it = _impl->images.find(url);
    if (it == _impl->images.end() || it->second.surface || !bytes) return false;
    int w = 0, h = 0;
    cairo_surface_t* surface = surfaceFromBytes(*bytes, w, h);
    if (!surface) return false;
    it->second = {surface, w, h};
    return true;
}

}  // namespace detail
