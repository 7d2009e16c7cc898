// Pages that cost far more than their size, or come compressed unasked, served
// as the FAQ page and opened from the side menu on both devices: the failure
// page says why. A link from such a page to another host starts the desktop's
// opener, which gets nothing of the program's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Controllers/Common/MenuViewController.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "Foundation/NSRunLoop.h"
#include "Network/URLOpener.h"
#include "Plovix/ShellTestSupport.h"
#include "Support/BombPicture.h"
#include "Support/CatalogueRoutes/HostilePages.h"
#include "Support/ChildProcess.h"
#include "Support/ScopedEnv.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWebView.h"

namespace {

// The most memory the process has held, in kB.
long peakResidentKB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    // -1 when the status file cannot be read or has no such line; the parent expects a peak above
    // 0, so that case fails there instead of passing as a low peak.
    return -1;
}

// Args: a page address. Loads it into a web view until it is shown or
// refused, with its pictures, then prints the peak of its memory in kB and
// the number of pictures decoded.
const ChildRoleRegistration kPageLoader("web-page-loader", [](const std::vector<std::string>& args) {
    // Exit code 9 marks a wrong argument count and 2 a page that never settled; the parent
    // requires exit code 0 before it reads the output.
    if (args.size() != 1) return 9;
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    web->loadRequest(UIWebViewRequest::requestWithURL(args[0]));
    // The wait needs all three conditions at once: loading over, layout over and no picture fetch
    // pending. Otherwise the peak could be read before pictures were decoded. The limit is the
    // same 120 as kHang.
    const bool done = NSRunLoop::mainRunLoop().runUntil(
        [&] { return !web->isLoading() && !web->isLayingOut() && web->pendingImageCount() == 0; }, 120);
    if (!done) return 2;
    const auto decoded = web->decodedImages();
    // Prints two numbers, for example "412000 1", which AHostilePageKeepsThePeakOfMemoryLow reads
    // back with sscanf; a null decoded set prints as 0.
    std::printf("%ld %zu\n", peakResidentKB(), decoded ? decoded->size() : 0);
    return 0;
});

// Only a hang fails these: a page past a budget is refused in a fraction of this.
constexpr double kHang = 120;

// Serves hostile pages at the FAQ path, opens them from the menu on the device currently
// configured and closes them again; every test launches the app into app before using openFAQ or
// close.
class HostilePagesTest : public ShellTest {
protected:
    // Pictures 0 to 7 under /bombs/ are decompression bombs (8 KB files of
    // 8192 x 8192 pixels, 2.4 GB decoded together), the 9th an ordinary one.
    static constexpr int kBombs = 8;
    // All eight bomb routes share one response; route kBombs (index 8) gets a 64 x 48 picture, so
    // the page has one picture that can be decoded.
    void serveBombs() {
        const auto bomb = FixtureServer::Response::text(fixtures::bombPNG(8192, 8192), 200, "image/png");
        for (int i = 0; i < kBombs; ++i) server.get("/bombs/" + std::to_string(i) + ".png", bomb);
        server.get("/bombs/" + std::to_string(kBombs) + ".png",
                   FixtureServer::Response::text(fixtures::bombPNG(64, 48), 200, "image/png"));
    }
    // kBombs + 1 = 9 references under /bombs/, matching the nine routes serveBombs registers.
    static std::string bombsPage() { return fixtures::manyPicturesPage(kBombs + 1, "/bombs/"); }

    // The web view of the FAQ page opened from the menu on the device in use.
    std::shared_ptr<UIWebView> openFAQ() {
        auto menu = app->menuViewController();
        auto drawer = app->drawerController();
        // On the iPad the left drawer is opened before the row is tapped, and the page lives in
        // whichever popup is presented right after the tap; with none, the result is nullptr.
        if (isIPad()) {
            drawer->openDrawerSide(MMDrawerSideLeft, false);
            menu->tableView()->tapRowAtIndexPath({0, MenuViewController::kFAQRow});
            auto popup = WebViewPopupVC_iPad::presentedViewController();
            return popup ? popup->mainWebView() : nullptr;
        }
        // On the iPhone the tap presents a navigation stack from the drawer whose top screen holds
        // the web view; if either cast fails the result is nullptr, which callers reject with
        // ASSERT_TRUE.
        menu->tableView()->tapRowAtIndexPath({0, MenuViewController::kFAQRow});
        auto stack = std::dynamic_pointer_cast<UINavigationControllerExtended>(drawer->presentedViewController());
        auto screen = stack ? std::dynamic_pointer_cast<WebViewController_iPhone>(stack->topViewController()) : nullptr;
        return screen ? screen->webView() : nullptr;
    }
    // Undoes openFAQ for the current device, so the next loop round opens the page afresh instead
    // of finding the old one still up.
    void close() {
        if (isIPad())
            WebViewPopupVC_iPad::hide();
        else
            app->drawerController()->dismissViewControllerAnimated(false);
    }
    static bool isIPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
    // The FAQ page opened on the iPhone, then on the iPad: once `shown` holds
    // of its web view, `check` looks at it, and the page is closed again.
    void openOnBothDevices(const std::function<bool(UIWebView&)>& shown, const std::function<void(UIWebView&)>& check) {
        // configure changes the idiom that isIPad reads, so openFAQ and close take the matching
        // path inside each round.
        for (auto settings : {UIDeviceSettings::iPhone(), UIDeviceSettings::iPad()}) {
            UIDevice::configure(settings);
            SCOPED_TRACE(isIPad() ? "on the iPad" : "on the iPhone");
            auto web = openFAQ();
            ASSERT_TRUE(web);
            // A failed ASSERT returns from this helper only, skipping the other device; the
            // calling test goes on with its own checks.
            ASSERT_TRUE(runUntil([&] { return shown(*web); }, kHang));
            check(*web);
            close();
        }
    }
    // A page sent with this Content-Encoding, which the program never asks for.
    static FixtureServer::Response packed(const std::string& body, const std::string& encoding) {
        // setValue takes the value first and the header name second, so this sets Content-Encoding
        // to encoding.
        auto answer = FixtureServer::Response::text(body, 200, "text/html");
        answer.headers.setValue(encoding, "Content-Encoding");
        return answer;
    }

    // Filled by each test from launch(); openFAQ and close dereference it, so they may only run
    // after launch.
    std::shared_ptr<AppDelegate> app;
};

}  // namespace

TEST_F(HostilePagesTest, TheFailurePageSaysWhyOnBothDevices) {
    struct Case {
        std::string name;
        FixtureServer::Response answer;
        std::string reason;
    };
    auto html = [](const std::string& page) { return FixtureServer::Response::text(page, 200, "text/html"); };
    // Each case pairs a served answer with the reason the failure page must give. The 16 MB of
    // spaces compress to a small gzip body, so only the inflated size crosses the budget. The last
    // two cases send plain HTML labelled with a compression it is not in.
    const std::vector<Case> cases = {
        {"20 nested tables", html(fixtures::nestedTablesPage(20)), "The page's layout is too complex."},
        {"20,000 stray end tags", html(fixtures::strayEndTagsPage(20000)), "The page has too many elements."},
        {"50,000 style rules", html(fixtures::manyStyleRulesPage(50000)), "The page has too many style rules."},
        {"16 MB packed into 16 KB", packed(fixtures::gzipped(std::string(16u << 20, ' ')), "gzip"),
         "The page is too large."},
        {"gzip that is not", packed(fixtures::questionsPage(), "gzip"), "The page's compression cannot be read."},
        {"an unknown compression", packed(fixtures::questionsPage(), "x-martian"),
         "The page's compression cannot be read."},
    };
    serveDocuments();
    app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    // Every case runs on both devices: 6 cases times 2 devices gives 12 openings.
    for (auto settings : {UIDeviceSettings::iPhone(), UIDeviceSettings::iPad()}) {
        UIDevice::configure(settings);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (isIPad() ? " on the iPad" : " on the iPhone"));
            // The case's answer is registered on the FAQ path before the page is opened, so
            // openFAQ loads this case's body.
            server.get("/" + std::string(kFAQPath), c.answer);
            auto web = openFAQ();
            ASSERT_TRUE(web);
            // The wait ends on the generic failure text alone, and the exact reason is checked
            // afterwards. A wrong reason therefore shows as a failed expectation instead of a wait
            // of kHang seconds.
            ASSERT_TRUE(runUntil(
                [&] {
                    return !web->isLoading() && web->hasPage() &&
                           web->pageBody().find("could not be loaded") != std::string::npos;
                },
                kHang));
            // The reason must sit inside this exact markup, right after the heading.
            EXPECT_NE(web->pageBody().find("<h3>The page could not be loaded.</h3><p>" + c.reason + "</p>"),
                      std::string::npos);
            close();
        }
    }
}

TEST_F(HostilePagesTest, APageSentCompressedUnaskedIsShownOnBothDevices) {
    // The body really is gzip and labelled gzip, though the program's request never offered any
    // encoding.
    server.get("/" + std::string(kFAQPath), packed(fixtures::gzipped(fixtures::questionsPage()), "gzip"));
    serveDocuments();
    app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    openOnBothDevices([](UIWebView& web) { return !web.isLoading() && web.hasPage(); },
                      [](UIWebView& web) {
                          // The page must come out byte for byte as the uncompressed fixture, so
                          // the body was inflated and not shown raw.
                          EXPECT_EQ(web.pageBody(), fixtures::questionsPage());
                          EXPECT_EQ(web.pageTitle(), "FAQ");
                          EXPECT_GT(web.pageHeight(), 100);
                      });
    // Covers every FAQ request from both devices, so none of them offered Accept-Encoding and the
    // compressed answer was unasked for each one.
    for (const auto& request : server.requestsFor("/" + std::string(kFAQPath)))
        EXPECT_FALSE(request.headers.contains("Accept-Encoding"));
}

TEST_F(HostilePagesTest, ABodyItsEncodingCannotUndoSaysSoAndTheLogNamesThePage) {
    // curl's decoder fails each of these as a write error, never a network one.
    struct Case {
        std::string name, body, encoding;
    };
    const std::string page = fixtures::questionsPage();
    // A plain body labelled br; two gzip members, the page split at byte 200 and each half
    // compressed on its own; and one whole member followed by trailing bytes. Each must end in the
    // compression reason.
    const std::vector<Case> cases = {
        {"a plain page sent as br", page, "br"},
        {"two gzip members", fixtures::gzipped(page.substr(0, 200)) + fixtures::gzipped(page.substr(200)), "gzip"},
        {"a gzip member and stray bytes", fixtures::gzipped(page) + "stray bytes", "gzip"},
    };
    serveDocuments();
    app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    // Computed once because the expected log line quotes the full address.
    const std::string address = server.url("/" + std::string(kFAQPath));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.get("/" + std::string(kFAQPath), packed(c.body, c.encoding));
        // Cleared before each case, so contains() can only match lines from this case's load.
        log.clear();
        auto web = openFAQ();
        ASSERT_TRUE(web);
        ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->hasPage(); }, kHang));
        EXPECT_NE(web->pageBody().find("<h3>The page could not be loaded.</h3>"
                                       "<p>The page's compression cannot be read.</p>"),
                  std::string::npos);
        // The expected log line is "[UIWebView] the page at <address> is not shown: <reason>
        // (<detail naming the encoding>)"; on failure every captured line is printed.
        EXPECT_TRUE(log.contains("[UIWebView] the page at " + address +
                                 " is not shown: The page's compression cannot be read. (The body sent as \"" +
                                 c.encoding + "\" cannot be decoded)"))
            << ::testing::PrintToString(log.lines());
        close();
    }
}

TEST_F(HostilePagesTest, AnOpenerStartedFromAPageLinkHoldsNoDescriptorOfTheProgram) {
    // The opener lists what it was started with: ls's own handle on the
    // listing is the only descriptor it adds.
    const std::string bin = sandbox() + "/bin", record = sandbox() + "/descriptors";
    std::filesystem::create_directories(bin);
    // The listing goes to a .tmp file and is then renamed. The wait below, which polls only for
    // the final name, therefore never reads a half-written listing.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nls -l /proc/self/fd > '" << record << ".tmp' && mv '" << record
                                     << ".tmp' '" << record << "'\n";
    // owner_all gives the owner execute permission, which PATH lookup needs to run the script.
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The sandbox bin comes first in PATH, so this xdg-open is found before any installed one.
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    // The real opener, as the program has it.
    UIApplication::setOpenURLHandler(nullptr);
    URLOpener::setHandler(nullptr);

    const std::string elsewhere = "http://elsewhere.invalid/answers";
    server.get("/" + std::string(kFAQPath),
               FixtureServer::Response::text("<html><body><a href=\"" + elsewhere +
                                                 "\" style=\"display:block;height:300px\">More answers</a>"
                                                 "</body></html>",
                                             200, "text/html"));
    serveDocuments();
    app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    auto web = openFAQ();
    ASSERT_TRUE(web);
    ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->hasPage() && !web->isLayingOut(); }, kHang));
    // The link is a 300 px tall block at the top of the page, so the point (40, 100) falls on it;
    // the check guards the tap below.
    ASSERT_EQ(web->linkAtPoint({40, 100}), elsewhere);
    web->tapAtPoint({40, 100});
    // The record only appears once the opener has run and the rename is done.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(record); }, kHang));

    std::set<int> held;
    {
        std::ifstream listing(record);
        // ls -l lines look like "lrwx------ 1 u g 64 ... 0 -> /dev/null"; its "total" line has no
        // arrow and is skipped.
        for (std::string line; std::getline(listing, line);) {
            const auto arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            const std::string target = line.substr(arrow + 4);
            // A target like /proc/1234/fd is ls's own handle on the directory it lists, the one
            // descriptor the opener adds by itself.
            if (target.rfind("/proc/", 0) == 0 && target.size() > 3 && target.substr(target.size() - 3) == "/fd")
                continue;
            // The fd number is the word just before " -> ": in "... 0 -> /dev/null" the last space
            // before the arrow leaves "0".
            const auto space = line.rfind(' ', arrow - 1);
            held.insert(std::atoi(line.substr(space + 1, arrow - space - 1).c_str()));
        }
    }
    // Only standard input, output and error may reach the opener.
    EXPECT_EQ(held, (std::set<int>{0, 1, 2}));
    // With the handler cleared the address still passes through URLOpener, which records it once.
    EXPECT_EQ(URLOpener::openedURLs(), std::vector<std::string>{elsewhere});

    // The files the program holds open in its folders (the store's) would not
    // reach a program started some other way either.
    int checked = 0;
    // Each descriptor of this process that points into the sandbox must carry FD_CLOEXEC, so no
    // exec'd child inherits it.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        // Standard streams, unreadable links and anything outside the sandbox are skipped; that
        // includes the iterator's own handle on /proc/self/fd.
        if (fd <= 2 || ec || target.string().rfind(sandbox() + "/", 0) != 0) continue;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
        ++checked;
    }
    // Without at least one checked descriptor the loop would pass with nothing tested.
    EXPECT_GT(checked, 0);
}

TEST_F(HostilePagesTest, APageOfTenThousandPicturesFetchesAtMostItsShare) {
    server.get("/" + std::string(kFAQPath),
               FixtureServer::Response::text(fixtures::manyPicturesPage(10000, "/pictures/"), 200, "text/html"));
    const std::string notAPicture = "not a picture";
    // Only 100 of the 10,000 references have routes, and each answers with text that is not a
    // picture; the page must still show.
    for (int i = 0; i < 100; ++i)
        server.get("/pictures/" + std::to_string(i) + ".png", FixtureServer::Response::text(notAPicture));
    serveDocuments();
    app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    auto web = openFAQ();
    ASSERT_TRUE(web);
    ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->hasPage() && web->pendingImageCount() == 0; }, kHang));
    // Every reference is recorded as requested, while the server count below shows how many
    // actually went out.
    EXPECT_EQ(web->requestedImages().size(), 10000u);
    std::size_t fetched = 0;
    for (const auto& request : server.requests())
        if (request.path.rfind("/pictures/", 0) == 0) ++fetched;
    // Counted from the server's side, so references answered by no route still count toward the
    // fetch limit.
    EXPECT_EQ(fetched, UIWebView::kMaximumImages);
    EXPECT_EQ(web->pageBody().find("could not be loaded"), std::string::npos);
}

TEST_F(HostilePagesTest, APageOfDecompressionBombsShowsWithoutThemOnBothDevices) {
    server.get("/" + std::string(kFAQPath), FixtureServer::Response::text(bombsPage(), 200, "text/html"));
    serveBombs();
    serveDocuments();
    app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    openOnBothDevices(
        [](UIWebView& web) {
            return !web.isLoading() && web.hasPage() && !web.isLayingOut() && web.pendingImageCount() == 0;
        },
        [this](UIWebView& web) {
            EXPECT_EQ(web.pageBody().find("could not be loaded"), std::string::npos);
            // Every bomb is asked for and measured; only the ordinary picture is decoded.
            EXPECT_EQ(web.requestedImages().size(), static_cast<std::size_t>(kBombs + 1));
            const auto decoded = web.decodedImages();
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->size(), 1u);
            // Decoded pictures are keyed by full URL; only route kBombs, the 64 x 48 one, may be
            // among them.
            EXPECT_TRUE(decoded->count(server.url("/bombs/" + std::to_string(kBombs) + ".png")));
        });
    // Each bomb was downloaded, so the refusal comes from measuring the fetched file, not from
    // skipping the request.
    for (int i = 0; i < kBombs; ++i) EXPECT_FALSE(server.requestsFor("/bombs/" + std::to_string(i) + ".png").empty());
}

TEST_F(HostilePagesTest, AHostilePageKeepsThePeakOfMemoryLow) {
    // Each used 0.7 to 2.4 GB or more before its budget.
    struct Page {
        std::string path, html;
        // How many pictures the loader must report as decoded: 1 for the bombs page, the ordinary
        // picture, 0 elsewhere.
        std::size_t decoded;
    };
    const std::vector<Page> pages = {
        {"/stray", fixtures::strayEndTagsPage(20000), 0},
        {"/pictures", fixtures::manyPicturesPage(10000, "/pictures/"), 0},
        {"/tables", fixtures::nestedTablesPage(20), 0},
        {"/bombs", bombsPage(), 1},
    };
    serveBombs();
    // Every page is served at its own path and loaded in a fresh child, so one page's peak never
    // includes another's.
    for (const auto& page : pages) server.get(page.path, FixtureServer::Response::text(page.html, 200, "text/html"));
    // A small quarantine: what is measured is the page's memory, not the checker's.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ChildProcess::Options options;
    options.out = ChildProcess::Stream::Pipe;
    // Existing options are kept and the quarantine is appended: "detect_leaks=0" becomes
    // "detect_leaks=0:quarantine_size_mb=16", and an empty value becomes "quarantine_size_mb=16".
    options.environment = {"ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=16"};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.path);
        auto child = spawnChildRole("web-page-loader", {server.url(page.path)}, options);
        ASSERT_TRUE(child.started());
        std::string out;
        char buffer[256];
        // Reads until end of file, which comes when the child closes its output, then collects the
        // exit code.
        for (ssize_t n; (n = read(child.output(), buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        ASSERT_EQ(child.wait(kHang), 0);
        long peakKB = 0;
        std::size_t decoded = 0;
        ASSERT_EQ(std::sscanf(out.c_str(), "%ld %zu", &peakKB, &decoded), 2) << out;
        EXPECT_GT(peakKB, 0);
        // The peak must stay under 600 MB, against the 0.7 to 2.4 GB noted above.
        EXPECT_LT(peakKB, 600L * 1024);
        EXPECT_EQ(decoded, page.decoded);
    }
}
