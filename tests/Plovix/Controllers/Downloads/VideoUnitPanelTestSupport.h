#pragma once
// A fixture for the video-unit panel: the panel in a host screen that records
// what the panel tells its delegate, the fixture server as video host with
// one embed page whose streams resolve to two qualities, and readers of the
// segments and buttons.
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Controllers/Common/VideoUnitController/VideoUnitController.h"
#include "Foundation/Singleton.h"
#include "Network/ResumableDownload.h"
#include "Plovix/Controllers/Downloads/DownloadsScreensTestSupport.h"
#include "Views/QKSegmentedControl.h"
#include "Views/UnderlineButton.h"
#include "Views/VideoInfoLoadingView.h"

// The screen that embeds the panel: records what the panel tells it.
class PanelHost : public UIViewController, public VideoUnitControllerDelegate {
public:
    bool respondsTo(VideoUnitControllerDelegateMethod) const override { return responds; }
    void actionWasTriggeredButDeprecatedForNow() override { ++dropped; }
    void downloadDidStarted() override { ++started; }
    void canReportAboutProblems(bool allowed) override { reports.push_back(allowed); }

    bool responds = true;
    int dropped = 0, started = 0;
    std::vector<bool> reports;
};

class VideoUnitPanelTest : public DownloadsScreenTest {
protected:
    void SetUp() override {
        DownloadsScreenTest::SetUp();
        // The embed page of every version: streams at /streams/v.NNN.mp4, of
        // which 360 and 480 are large enough and 720 is missing.
        server.get("/video_ext.php",
                   FixtureServer::Response::text("<html><video><source src=\"" + escaped(server.url("/streams/v")) +
                                                     ".360.mp4\" type=\"video/mp4\"></video></html>",
                                                 200, "text/html; charset=utf-8"));
        server.route("HEAD", "/streams/v.360.mp4", streamOfSize(3'500'000));
        server.route("HEAD", "/streams/v.480.mp4", streamOfSize(5'000'000));
        server.route("HEAD", "/streams/v.720.mp4", FixtureServer::Response::withStatus(404));
    }

    void TearDown() override {
        // A resolution still running would hold its versions from the next test.
        if (panel && panel->isViewLoaded()) {
            EXPECT_TRUE(runUntil([&] { return panel->progressView()->isHidden(); }, 30));
        }
        panel.reset();
        // The queue's transfers stop before the store goes.
        resetAllSingletons();
        EXPECT_TRUE(ResumableDownloadWaitForIdle());
        drainMainQueue();
        DownloadsScreenTest::TearDown();
    }

    static std::string escaped(const std::string& url) {
        std::string out;
        for (char c : url) out += c == '/' ? std::string("\\/") : std::string(1, c);
        return out;
    }

    // A version whose embed page resolves to two qualities.
    std::shared_ptr<LanguageEntity> resolvable(const std::shared_ptr<VideoUnitEntity>& unit, std::int64_t id,
                                               const std::string& name) {
        return makeLanguage(unit, id, name, server.url("/video_ext.php?oid=1&id=2&hash=" + std::to_string(id)));
    }

    // The panel in a host screen, its view in a container under the bar.
    std::shared_ptr<VideoUnitController> open(const std::shared_ptr<VideoUnitEntity>& unit) {
        host = std::make_shared<PanelHost>();
        showInWindow(host);
        host->view()->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
        panel = VideoUnitController::controllerWithVideoUnit(unit);
        panel->setDelegate(std::weak_ptr<VideoUnitControllerDelegate>(host));
        auto container = std::make_shared<UIView>(CGRectMake(0, 64, host->view()->width(), 600));
        host->view()->addSubview(container);
        container->addSubview(panel->view());
        window->layoutIfNeeded();
        return panel;
    }
    // Until the refresh has ended and the strip has faded.
    void refreshed() {
        ASSERT_TRUE(runUntil([&] { return panel->progressView()->isHidden(); }, 30));
        advance(1);
        window->layoutIfNeeded();
    }

    static std::vector<std::string> titles(const std::shared_ptr<QKSegmentedControl>& control) {
        std::vector<std::string> out;
        if (!control) return out;
        for (const auto& segment : control->segmentButtons()) {
            std::string text = segment->titlelabel()->textOrEmpty();
            auto details = segment->detailslabel() ? segment->detailslabel()->textOrEmpty() : "";
            if (!details.empty()) text += " / " + details;
            out.push_back(text);
        }
        return out;
    }
    // Taps segment `index` as a person would.
    void tapSegment(const std::shared_ptr<QKSegmentedControl>& control, std::size_t index) {
        ASSERT_TRUE(control && index < control->segmentButtons().size());
        window->layoutIfNeeded();
        window->tapView(*control->segmentButtons()[index]);
    }

    // The buttons' look, as "alpha/enabled" for big, watch, download, play, delete.
    std::vector<std::string> buttonLook() {
        std::vector<std::string> out;
        for (const auto& b : std::initializer_list<std::shared_ptr<UnderlineButton>>{
                 panel->playBigButton(), panel->watchButton(), panel->downloadButton(), panel->playButton(),
                 panel->deleteButton()})
            out.push_back(fmt::format("{}/{}", b->alpha(), b->isEnabled() ? "on" : "off"));
        return out;
    }
    std::string message() { return panel->messageLabel()->textOrEmpty(); }

    std::shared_ptr<PanelHost> host;
    std::shared_ptr<VideoUnitController> panel;
};
