/*
 * Tests UIWebView loading, from a local HTTP server or from a fetch function a test installs, with
 * checks on the order of its delegate calls and on dropping answers to loads that were stopped or
 * superseded. Other tests use HTMLPage directly to check parsing, layout, drawing, refusals of
 * pages past a budget, and picture decoding bounded by per-page pixel budgets. Recorder logs the
 * delegate callbacks. HeldMetrics blocks text measurement on any thread but the main one, so a
 * test can hold a page layout while it is under way and check the time limit and the stop.
 * TearDown clears the installed fetch function, so the next test starts with the default one.
 */
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <cairo.h>

#include "Foundation/NSRunLoop.h"
#include "Network/URLOpener.h"
#include "Support/BombPicture.h"
#include "Support/CatalogueRoutes/HostilePages.h"
#include "Support/FixtureServer.h"
#include "UIKit/Render/HTMLPage.h"
#include "UIKit/Render/PageWorker.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWebView.h"
#include "UIKitTest.h"

namespace {
// Logs each delegate callback by a short name and keeps the last error. refuse decides the answer
// to the should-start question.
class Recorder : public UIWebViewDelegate {
public:
    std::vector<std::string> calls;
    std::optional<NSError> error;
    bool refuse = false;
    std::optional<bool> webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest&,
                                                          UIWebViewNavigationType) override {
        calls.push_back("should");
        // The answer is set in every case, false when refuse is set, so the view never has to fall
        // back to a default.
        return !refuse;
    }
    void webViewDidStartLoad(UIWebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { calls.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const NSError& e) override {
        calls.push_back("fail");
        error = e;
    }
};
}  // namespace

class UIWebViewTest : public UIKitTest {
protected:
    void TearDown() override {
        UIWebView::setFetchFunction(nullptr);
        UIKitTest::TearDown();
    }
};

// The handler sets a cookie on every answer, so the second load would send it back if cookies were
// handled. sawCookie must stay false because the request turns cookie handling off.
TEST_F(UIWebViewTest, LoadsPagesFromARealServerWithoutCookies) {
    httplib::Server server;
    std::atomic<bool> sawCookie{false};
    server.Get("/faq", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("Cookie")) sawCookie = true;
        res.set_header("Set-Cookie", "a=b");
        res.set_content("<html>FAQ</html>", "text/html");
    });
    server.set_keep_alive_max_count(1);  // no idle connection delays the stop
    // The port is chosen by the system and read back here. listen_after_bind then blocks on its
    // own thread until stop is called.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    auto delegate = std::make_shared<Recorder>();
    web->setDelegate(delegate);
    UIWebViewRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/faq";
    request.cachePolicy = 1;
    request.HTTPShouldHandleCookies = false;
    web->loadRequest(request);
    // isLoading is already true when loadRequest returns, before any answer arrives.
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 10));
    web->loadRequest(request);
    EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 10));
    // The server is stopped and its thread joined before the checks, so a failing expectation
    // cannot leave the thread running.
    server.stop();
    thread.join();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start", "finish", "should", "start", "finish"}));
    EXPECT_EQ(web->pageBody(), "<html>FAQ</html>");
    EXPECT_EQ(web->lastStatusCode(), 200);
    EXPECT_FALSE(sawCookie);
}

TEST_F(UIWebViewTest, FailsForAddressesThatAreNotWebAddressesOrUnreachable) {
    auto web = std::make_shared<UIWebView>();
    auto delegate = std::make_shared<Recorder>();
    web->setDelegate(delegate);
    // Even an unsupported address is offered to the delegate and reported as started. The failure
    // arrives only when drainMainQueue runs, not inside loadRequest.
    web->loadRequest(UIWebViewRequest::requestWithURL("file:///etc/passwd"));
    drainMainQueue();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start", "fail"}));
    EXPECT_EQ(delegate->error->code, NSURLErrorUnsupportedURL);
    delegate->calls.clear();
    // Port 1 on the loopback address is expected to refuse connections. Only the last callback is
    // checked, because the failure comes back asynchronously.
    web->loadRequest(UIWebViewRequest::requestWithURL("http://127.0.0.1:1/nothing"));
    EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 10));
    EXPECT_EQ(delegate->calls.back(), "fail");
    // A refused request never starts.
    delegate->calls.clear();
    delegate->refuse = true;
    // The refusal takes effect inside loadRequest: only "should" is logged and no load is under
    // way.
    web->loadRequest(UIWebViewRequest::requestWithURL("http://example.org"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should"}));
    EXPECT_FALSE(web->isLoading());
}

TEST_F(UIWebViewTest, TheFetchIsInjectableAndALateAnswerToAStoppedLoadIsDropped) {
    // The installed fetch stores each completion instead of answering, so the test decides when,
    // and whether, every fetch is answered.
    std::vector<std::function<void(UIWebView::FetchResult)>> pending;
    UIWebView::setFetchFunction([&](const UIWebViewRequest&, std::function<void(UIWebView::FetchResult)> done) {
        pending.push_back(std::move(done));
    });
    auto web = std::make_shared<UIWebView>();
    auto delegate = std::make_shared<Recorder>();
    web->setDelegate(delegate);
    web->loadRequest(UIWebViewRequest::requestWithURL("https://server/page"));
    web->stopLoading();
    ASSERT_EQ(pending.size(), 1u);
    // This answer to the stopped load arrives after stopLoading. Even after the queue is drained
    // it produces no finish and no fail.
    pending[0]({200, "late", std::nullopt, {}, {}});
    drainMainQueue();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start"}));
    // reload fetches again as a second pending request with the same URL, and answering it shows
    // the page.
    web->reload();
    pending[1]({200, "fresh", std::nullopt, {}, {}});
    drainMainQueue();
    EXPECT_EQ(web->pageBody(), "fresh");
    EXPECT_EQ(web->request()->url, "https://server/page");
}

namespace {
// Pixels of a bitmap that differ from its first pixel.
std::size_t pixelsUnlike(const CGImageRef& image, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
    if (!image) return 0;
    auto ground = image->pixelAt(x0, y0);
    std::size_t n = 0;
    for (std::size_t y = y0; y < std::min(y1, image->height()); ++y)
        for (std::size_t x = x0; x < std::min(x1, image->width()); ++x) {
            auto p = image->pixelAt(x, y);
            if (p.r != ground.r || p.g != ground.g || p.b != ground.b) ++n;
        }
    return n;
}

// Has a body margin of 10px, text that wraps, a relative link, a mail link, an absolute link and a
// picture with a fixed size, for the tests that lay out, draw and tap it.
const char* kPage =
    "<html><head><title>Help</title></head><body style='margin:10px'>"
    "<h1>Heading</h1><p>A paragraph of text that wraps over more than one line in a narrow view.</p>"
    "<p><a href='/next'>Next page</a></p><p><a href='mailto:x@y.test'>Mail</a></p>"
    "<p><a href='https://outside.test/'>Outside</a></p>"
    "<p><img src='/picture.png' width='40' height='30'></p></body></html>";
}  // namespace

TEST_F(UIWebViewTest, APageIsLaidOutAndDrawnWithItsText) {
    // layout returns the height of the page at the given width, so the narrow column comes out
    // taller. The picture's relative src is resolved against the page's URL.
    auto page = detail::HTMLPage::create(kPage, "http://server.test/help", nullptr);
    ASSERT_TRUE(page);
    const CGFloat narrow = page->layout(160, 400);
    const CGFloat wide = page->layout(600, 400);
    EXPECT_GT(narrow, wide);  // text wraps in the narrow column
    EXPECT_EQ(page->title(), "Help");
    EXPECT_EQ(page->requestedImages(), (std::set<std::string>{"http://server.test/picture.png"}));

    // The surface is painted white first, so every ink pixel the page draws differs from the
    // ground colour that pixelsUnlike compares against.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 200);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    page->draw(cr, CGRectMake(0, 0, 600, 200));
    // The surface is flushed before its pixel data is read into the image.
    cairo_surface_flush(surface);
    auto image = ViewRenderer::imageFromARGB32(cairo_image_surface_get_data(surface), 600, 200,
                                               cairo_image_surface_get_stride(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The heading's ink, and nothing in the body's right margin.
    EXPECT_GT(pixelsUnlike(image, 0, 0, 300, 60), 200u);
    // The body margin is 10px, so content ends at x = 590, and columns 591 to 599 must stay blank.
    EXPECT_EQ(pixelsUnlike(image, 591, 0, 600, 200), 0u);
}

// Each case must be refused, with create returning an empty result and the refusal string set to
// the exact reason. Twelve nested tables are refused here, while six are accepted in the next
// test.
TEST_F(UIWebViewTest, PagesPastABudgetAreRefusedWithAReason) {
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    struct Case {
        std::string name, html, refusal;
    };
    const std::vector<Case> cases = {
        {"20 nested tables", fixtures::nestedTablesPage(20), "The page's layout is too complex."},
        {"12 nested tables", fixtures::nestedTablesPage(12), "The page's layout is too complex."},
        {"nested floats around tables", repeat("<div style='float:left'>a b<table><tr><td>", 10),
         "The page's layout is too complex."},
        {"2,000 floats side by side", fixtures::manyFloatsPage(2000), "The page's layout is too complex."},
        {"20,000 stray end tags", fixtures::strayEndTagsPage(20000), "The page has too many elements."},
        {"600 nested blocks", repeat("<div>", 600), "The page is nested too deeply."},
        {"100,000 nested bold tags", repeat("<b>", 100000), "The page has too many elements."},
        // Each inline element walks all that it holds whenever the page is
        // drawn or tapped: tenths of a second a frame on the main thread.
        {"10,000 words in 200 nested inline elements", repeat("<span><b>", 100) + repeat("w ", 10000),
         "The page's layout is too complex."},
        {"12,000 stray end tags", fixtures::strayEndTagsPage(12000), "The page is nested too deeply."},
        {"deep lists of stray end tags", repeat("<li><ul></x>", 3000), "The page is nested too deeply."},
        {"60,000 tags", repeat("<br>", 60000), "The page has too many elements."},
        {"60,000 words", "<p>" + repeat("word ", 30000) + "</p>", "The page has too many elements."},
        {"50,000 style rules", fixtures::manyStyleRulesPage(50000), "The page has too many style rules."},
        {"2,000 parse errors", repeat("<p></q></r>", 2000), "The page has too many mistakes."},
        {"over 4 MB", std::string(detail::HTMLPage::kMaximumSize + 1, 'a'), "The page is too large."},
    };
    for (const auto& c : cases) {
        std::string refusal;
        EXPECT_FALSE(detail::HTMLPage::create(c.html, "http://s.test/", {}, &refusal)) << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
    // Ties the "600 nested blocks" case to the depth constant, so the case still goes past the
    // limit if the constant changes.
    EXPECT_GT(detail::HTMLNestingDepth(repeat("<div>", 600)), detail::HTMLPage::kMaximumDepth);

    // Odd pages that are within the budgets are laid out.
    for (const char* odd :
         {"", "<", "<img src='javascript:alert(1)'>", "<p style='font-size:-5px;width:-100px;margin:1e9px'>x</p>",
          "<p style='font-size:99999999999pt;letter-spacing:1e30px'>x</p>", "\xff\xfe\x00garbage"}) {
        // Each of these pages must be created and laid out at 320 x 480. The javascript src must
        // not turn into a requested picture.
        auto page = detail::HTMLPage::create(odd, "http://s.test/", nullptr);
        ASSERT_TRUE(page) << odd;
        page->layout(320, 480);
        EXPECT_TRUE(page->requestedImages().empty()) << odd;
    }
}

// A page built to resemble real content must use under a quarter of the layout-work budget, so
// legitimate pages stay well clear of the refusals.
TEST_F(UIWebViewTest, RealPagesStayFarBelowTheBudgets) {
    // A page laid out with tables three deep around two thousand words in a
    // link, bold and italic, a list, floats and pictures: what a catalogue
    // page could ever be.
    std::string cells;
    // Twenty rows, each with one picture, which explains the 20 requested images checked below.
    for (int i = 0; i < 20; ++i)
        cells += "<tr><td><img src='/p" + std::to_string(i) + ".png' width='40' height='30' style='float:left'>" +
                 "<table><tr><td><b>Question " + std::to_string(i) +
                 "</b></td><td>An answer of a few words, as the questions get.</td></tr></table></td></tr>";
    std::string words;
    for (int i = 0; i < 2000; ++i) words += "answer ";
    const std::string html =
        "<html><head><style>td{padding:4px} .a{color:red} ul li{margin:2px}</style></head>"
        "<body><table><tr><td><table>" +
        cells + "</table></td><td><p><span><a href='/faq'><b><i>" + words +
        "</i></b></a></span></p><ul><li>one</li><li>two</li></ul></td></tr></table></body></html>";
    std::string refusal;
    auto page = detail::HTMLPage::create(html, "http://s.test/", {}, &refusal);
    ASSERT_TRUE(page) << refusal;
    EXPECT_LT(page->layoutWork(), detail::HTMLPageBudget::kMaximumLayoutWork / 4);
    EXPECT_GT(page->layout(320, 480), 480);
    EXPECT_EQ(page->requestedImages().size(), 20u);
    // Six nested tables still lay out (a few hundred times slower than one).
    EXPECT_TRUE(detail::HTMLPage::create(fixtures::nestedTablesPage(6), "http://s.test/", nullptr));
}

namespace {
// Font metrics that hold every measurement off the main thread until
// released, to catch the page's layout under way.
class HeldMetrics : public FixedFontMetrics {
public:
    // Measurement is held only on threads other than the one given here, so the main thread is
    // never blocked by these metrics.
    explicit HeldMetrics(std::thread::id main) : _main(main) {}
    // Each off-main call is counted and then waits until release. The wait predicate also lets
    // calls through when release came first, and after release every later call goes straight
    // through.
    CGFloat widthOfText(std::string_view utf8, const UIFont& font) const override {
        if (std::this_thread::get_id() != _main) {
            std::unique_lock lock(_mutex);
            ++_heldCalls;
            _released.wait(lock, [this] { return _open; });
        }
        return FixedFontMetrics::widthOfText(utf8, font);
    }
    int heldCalls() const {
        std::lock_guard lock(_mutex);
        return _heldCalls;
    }
    void release() {
        std::lock_guard lock(_mutex);
        _open = true;
        _released.notify_all();
    }

    // Whatever a test's end, the page thread is let go.
    struct ReleaseAtEnd {
        std::shared_ptr<HeldMetrics> metrics;
        ~ReleaseAtEnd() { metrics->release(); }
    };

private:
    std::thread::id _main;
    // The members are mutable because widthOfText and heldCalls are const. _open is read and
    // written only under _mutex.
    mutable std::mutex _mutex;
    mutable std::condition_variable _released;
    mutable int _heldCalls = 0;
    bool _open = false;
};
}  // namespace

TEST_F(UIWebViewTest, PagesAreLaidOutOffTheMainThreadWithinATimeLimit) {
    auto metrics = std::make_shared<HeldMetrics>(std::this_thread::get_id());
    HeldMetrics::ReleaseAtEnd releaseAtEnd{metrics};
    FontMetrics::setShared(metrics);
    // The fetch answers at once, with a body that holds the requested URL, so the final check can
    // tell which page is shown.
    UIWebView::setFetchFunction([](const UIWebViewRequest& request, std::function<void(UIWebView::FetchResult)> done) {
        done({200, "<html><body><p>Held " + request.url + "</p></body></html>", std::nullopt, {}, "text/html"});
    });
    auto window = makeWindow();
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    window->addSubview(web);
    auto delegate = std::make_shared<Recorder>();
    web->setDelegate(delegate);

    // The layout waits on the page thread while the main thread goes on.
    web->loadRequest(UIWebViewRequest::requestWithURL("http://s.test/first"));
    // Once a measurement is held, the layout is stuck on the page thread. A block posted to the
    // main run loop still runs, which shows the main thread is not blocked.
    ASSERT_TRUE(runUntil([&] { return metrics->heldCalls() > 0; }));
    bool ran = false;
    NSRunLoop::mainRunLoop().post([&] { ran = true; });
    ASSERT_TRUE(runUntil([&] { return ran; }));
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(web->isLayingOut());
    EXPECT_FALSE(web->hasPage());

    // Past the time limit the load fails, whatever the page thread does.
    advance(UIWebView::kLayoutTimeLimit);
    ASSERT_EQ(delegate->calls.back(), "fail");
    EXPECT_EQ(delegate->error->code, NSURLErrorCannotDecodeContentData);
    EXPECT_EQ(delegate->error->localizedDescription(), "The page took too long to lay out.");
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->isLayingOut());

    // Its late answer is dropped; the next page is shown.
    web->loadRequest(UIWebViewRequest::requestWithURL("http://s.test/second"));
    // Releasing lets the held first layout finish as well. Its result is dropped, and the body
    // shown belongs to the second URL.
    metrics->release();
    ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(delegate->calls.back(), "finish");
    EXPECT_TRUE(web->hasPage());
    EXPECT_EQ(web->pageBody().find("first"), std::string::npos);
}

TEST_F(UIWebViewTest, AStopDoesNotWaitForALayoutUnderWay) {
    auto metrics = std::make_shared<HeldMetrics>(std::this_thread::get_id());
    HeldMetrics::ReleaseAtEnd releaseAtEnd{metrics};
    FontMetrics::setShared(metrics);
    UIWebView::setFetchFunction([](const UIWebViewRequest&, std::function<void(UIWebView::FetchResult)> done) {
        done({200, "<p>Held</p>", std::nullopt, {}, "text/html"});
    });
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    auto delegate = std::make_shared<Recorder>();
    web->setDelegate(delegate);
    web->loadRequest(UIWebViewRequest::requestWithURL("http://s.test/held"));
    ASSERT_TRUE(runUntil([&] { return metrics->heldCalls() > 0; }));
    // The application goes (as when the program stops) with the layout held.
    restart();
    metrics->release();
    // Work given after the held layout ends after it: by then its answer
    // would have reached the main queue.
    bool after = false;
    // The outer lambda runs as page work and returns the inner one, which sets after. Once after
    // is set, the released layout's answer has also reached the main queue, so the delegate log
    // can be checked.
    detail::runPageWork([&after] { return [&after] { after = true; }; });
    ASSERT_TRUE(runUntil([&] { return after; }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start"}));
    EXPECT_FALSE(web->hasPage());
}

TEST_F(UIWebViewTest, TheViewShowsThePageScrollsItAndFollowsOnlyWebLinks) {
    httplib::Server server;
    std::atomic<int> pictures{0};
    // The picture handler counts its requests and answers with data that is not an image, so the
    // test can check that a broken picture is fetched once and leaves the page as it is.
    server.Get("/help", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
    server.Get("/next", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><h1>Next</h1></body></html>", "text/html");
    });
    server.Get("/picture.png", [&](const httplib::Request&, httplib::Response& res) {
        ++pictures;
        res.set_content("not an image", "image/png");
    });
    server.set_keep_alive_max_count(1);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string root = "http://127.0.0.1:" + std::to_string(port);

    auto window = makeWindow();
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 200, 120));
    window->addSubview(web);
    auto delegate = std::make_shared<Recorder>();
    web->setDelegate(delegate);
    web->loadRequest(UIWebViewRequest::requestWithURL(root + "/help"));
    // The test waits for the page load and for every picture fetch, so pictures cannot change the
    // page height after the checks begin.
    ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->pendingImageCount() == 0; }));
    ASSERT_TRUE(web->hasPage());
    EXPECT_EQ(web->pageTitle(), "Help");
    EXPECT_EQ(pictures, 1);  // a broken picture leaves the page as it is
    // Taller than the view: the scroll view scrolls over the whole page.
    EXPECT_GT(web->pageHeight(), 120);
    EXPECT_EQ(web->scrollView()->contentSize().height, web->pageHeight());
    // A drag far past the end is clamped to the content height minus the view's 120-point height.
    web->scrollView()->dragBy({0, 1000});
    EXPECT_EQ(web->scrollView()->contentOffset().y, web->pageHeight() - 120);
    auto shot = ViewRenderer::renderView(*web, 1);
    EXPECT_GT(pixelsUnlike(shot, 0, 0, 200, 120), 50u);

    // Find the links by probing the page (their place depends on the fonts).
    web->scrollView()->setContentOffset({0, 0});
    std::map<std::string, CGPoint> links;
    // Scans the page in steps of 3 points down and 8 across. For each row it scrolls so the probed
    // point sits about 60 points from the top, with the offset clamped to [0, pageHeight - 120],
    // and converts to view coordinates by subtracting the offset. For example, at y = 300 in a
    // 500-point page the offset is min(240, 380) = 240 and the probe is at 60. Only the first hit
    // for each link is kept.
    for (CGFloat y = 0; y < web->pageHeight(); y += 3)
        for (CGFloat x = 12; x < 60; x += 8) {
            web->scrollView()->setContentOffset({0, std::max<CGFloat>(0, std::min(y - 60, web->pageHeight() - 120))});
            CGPoint p{x, y - web->scrollView()->contentOffset().y};
            if (auto link = web->linkAtPoint(p); link && !links.count(*link)) links[*link] = {x, y};
        }
    ASSERT_TRUE(links.count(root + "/next"));
    ASSERT_TRUE(links.count("mailto:x@y.test"));
    auto tap = [&](const std::string& link) {
        CGPoint at = links[link];
        web->scrollView()->setContentOffset({0, std::max<CGFloat>(0, std::min(at.y - 60, web->pageHeight() - 120))});
        web->tapAtPoint({at.x, at.y - web->scrollView()->contentOffset().y});
    };
    delegate->calls.clear();
    // A mail link is not a web address. Tapping it does not even reach the delegate's should-start
    // question.
    tap("mailto:x@y.test");  // not a web address: not followed
    EXPECT_TRUE(delegate->calls.empty());
    tap(root + "/next");
    ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start", "finish"}));
    // /next has no title element, so the title comes back empty.
    EXPECT_EQ(web->pageTitle(), "");
    EXPECT_EQ(web->pageURL(), root + "/next");
    server.stop();
    thread.join();
}

TEST_F(UIWebViewTest, PicturesAreDecodedAtTheSizeDrawnAndBombsNever) {
    // Black pictures (the bombs' kind at a decodable size), and a bomb.
    FixtureServer server;
    // Every picture is served as a black PNG of the given size.
    auto png = [](std::uint32_t w, std::uint32_t h) {
        return FixtureServer::Response::text(fixtures::bombPNG(w, h), 200, "image/png");
    };
    server.get("/drawn.png", png(800, 600));
    server.get("/wide.png", png(1000, 500));
    server.get("/free.png", png(3000, 1000));
    server.get("/bomb.png", png(8192, 8192));
    // The pictures are given as follows: drawn has both sides fixed, bomb has the same fixed box,
    // wide has only a width, and free has no size.
    server.get("/page", FixtureServer::Response::text("<html><body style='margin:8px'>"
                                                      "<img src='/drawn.png' width='40' height='30'><br>"
                                                      "<img src='/bomb.png' width='40' height='30'><br>"
                                                      "<img src='/wide.png' width='50'><br><img src='/free.png'>"
                                                      "</body></html>",
                                                      200, "text/html"));
    auto window = makeWindow();
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    window->addSubview(web);
    web->loadRequest(UIWebViewRequest::requestWithURL(server.url("/page")));
    ASSERT_TRUE(runUntil([&] { return !web->isLoading() && !web->isLayingOut() && web->pendingImageCount() == 0; }));
    ASSERT_TRUE(web->hasPage());

    const auto screen = UIScreen::mainScreen();
    // Drawn sizes are in points. pixels rounds points times the screen scale up to whole pixels,
    // and pictures without a size are bounded by the screen's longer native side.
    const double scale = screen->scale();
    const auto longest =
        static_cast<std::size_t>(std::max(screen->nativeBounds().size.width, screen->nativeBounds().size.height));
    auto pixels = [scale](double points) { return static_cast<std::size_t>(std::ceil(points * scale)); };
    struct Case {
        const char* path;
        detail::ImageSize own;
        std::size_t maxWidth, maxHeight;
    };
    // Laid out at its own size, decoded at most at the size drawn: both
    // sides fixed, the width only (the aspect gives the height), or neither
    // (at most the screen's longer side).
    const std::vector<Case> cases = {
        {"/drawn.png", {800, 600}, pixels(40), pixels(30)},
        {"/wide.png", {1000, 500}, pixels(50), longest},
        {"/free.png", {3000, 1000}, longest, longest},
    };
    const auto decoded = web->decodedImages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto it = decoded->find(server.url(c.path));
        ASSERT_NE(it, decoded->end());
        // The decoded entry keeps the file's own size for layout. Its surface is as large as
        // fittedImageSize allows within the drawn bounds.
        EXPECT_EQ(it->second->width, static_cast<int>(c.own.width));
        EXPECT_EQ(it->second->height, static_cast<int>(c.own.height));
        detail::DecodeBudget drawn;
        drawn.maxWidth = c.maxWidth;
        drawn.maxHeight = c.maxHeight;
        const auto expected = detail::fittedImageSize(c.own, drawn);
        EXPECT_EQ(cairo_image_surface_get_width(it->second->surface), static_cast<int>(expected.width));
        EXPECT_EQ(cairo_image_surface_get_height(it->second->surface), static_cast<int>(expected.height));
    }
    // The bomb was fetched and measured, never decoded: its place stays empty.
    EXPECT_EQ(server.requestsFor("/bomb.png").size(), 1u);
    EXPECT_FALSE(decoded->count(server.url("/bomb.png")));

    // The smaller surface fills the box it is laid out in.
    auto shot = ViewRenderer::renderView(*web, 1);
    ASSERT_TRUE(shot);
    for (std::size_t y = 9; y < 37; ++y)
        for (std::size_t x = 9; x < 47; ++x) ASSERT_EQ(shot->pixelAt(x, y).r, 0) << x << "," << y;
    EXPECT_EQ(pixelsUnlike(shot, 50, 8, 320, 38), 0u);
    // The bomb's 40 x 30 box below the first line must be as blank as its surroundings.
    EXPECT_EQ(pixelsUnlike(shot, 8, 40, 320, 72), 0u);  // the bomb's box
}

TEST_F(UIWebViewTest, APagesPicturesShareItsBudgetOfPixels) {
    using B = detail::HTMLPageBudget;
    // 6.5 million pixels each, decoded whole: three fit a page, not a fourth.
    const auto large = fixtures::bombPNG(4096, 1600);
    detail::HTMLPagePictureBudget budget;
    std::size_t shown = 0;
    for (int i = 0; i < 4; ++i) shown += detail::decodePageImage(large, 0, 0, budget) != nullptr;
    EXPECT_EQ(shown, B::kMaximumPagePixels / (4096u * 1600u));
    EXPECT_EQ(shown, 3u);
    // Drawn small, the same picture takes only what it is decoded at; a bomb
    // and what is not a picture take nothing.
    EXPECT_FALSE(detail::decodePageImage(fixtures::bombPNG(8192, 8192), 16, 16, budget));
    EXPECT_FALSE(detail::decodePageImage("not a picture", 16, 16, budget));
    // Fitting into 64 x 64 keeps the ratio 4096 : 1600 = 2.56, which gives 64 x 25. That small
    // decode still fits in the budget left after the three large pictures.
    auto thumbnail = detail::decodePageImage(large, 64, 64, budget);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(cairo_image_surface_get_width(thumbnail->surface), 64);
    EXPECT_EQ(cairo_image_surface_get_height(thumbnail->surface), 25);

    // The pixels of the files bound the work, whatever size they are drawn at.
    detail::HTMLPagePictureBudget work;
    EXPECT_FALSE(work.charge(B::kMaximumImagePixels + 1, 1));
    for (std::size_t i = 0; i < B::kMaximumPageSourcePixels / B::kMaximumImagePixels; ++i)
        EXPECT_TRUE(work.charge(B::kMaximumImagePixels, 1)) << i;
    EXPECT_FALSE(work.charge(1, 1));
    // A page no longer shown decodes nothing more.
    budget.abandon();
    EXPECT_FALSE(detail::decodePageImage(large, 16, 16, budget));
}
