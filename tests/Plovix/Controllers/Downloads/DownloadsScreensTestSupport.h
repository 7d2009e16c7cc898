#pragma once
// A fixture for the video-unit panel and the downloaded-files screen: the
// catalogue store and the fixture server of CatalogueStoreTest, a key window,
// a recording image loader, the toast overlay, and builders of titles whose
// language versions are downloaded, failed or ready.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Managers/DownloadVideoManager.h"
#include "Player/VideoPlayerViewController.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"
#include "Support/FakeImageLoader.h"
#include "Support/KeptPicture.h"
#include "UIKit/CGImage.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "Utilities/NotificationManager.h"
#include "Utilities/NotificationView.h"

class DownloadsScreenTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        // The program's own bundle: its images.
        NSBundle::setMainBundlePath("");
        storeServerRoot(server.baseURL());
        server.get("/api/serials/set_rating/", FixtureServer::Response::json({}));
        images = FakeImageLoader::install();
        metrics = std::make_shared<FixedFontMetrics>();
        FontMetrics::setShared(metrics);
        toasts = std::make_shared<NotificationView>();
        NotificationManager::setNotificationView(toasts);
        UIApplication::sharedApplication()->becomeActive();
    }

    void TearDown() override {
        if (window && window->rootViewController() && window->rootViewController()->presentedViewController())
            window->rootViewController()->dismissViewControllerAnimated(false);
        // Lets fades and delayed calls end while their objects live.
        advance(10);
        drainMainQueue();
        window.reset();
        toasts.reset();
        FakeImageLoader::uninstall();
        FontMetrics::setShared(nullptr);
        UIDevice::configure(UIDeviceSettings::iPhone());
        CatalogueStoreTest::TearDown();
    }

    void useIPad(UIDeviceOrientation orientation = UIDeviceOrientationPortrait) {
        auto settings = UIDeviceSettings::iPad();
        settings.orientation = orientation;
        UIDevice::configure(settings);
    }

    // A key window over the main screen showing the controller.
    void showInWindow(const std::shared_ptr<UIViewController>& root) {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }

    // A title with one unit (group `group`, unit `number`).
    std::shared_ptr<VideoUnitEntity> unitOf(std::int64_t type, std::int64_t titleId, const std::string& title,
                                            std::int64_t group = 1, std::int64_t number = 1) {
        auto artwork = makeTitle(type, titleId, title);
        auto unit = makeUnit(makeGroup(artwork, type == 0 ? 0 : group), type == 0 ? 0 : number, titleId * 10 + number);
        unit->setThumbURL("http://img.plovix.invalid/thumb" + std::to_string(titleId) + ".jpg");
        unit->setTitle(type == 0 ? std::string() : title + " video " + std::to_string(number));
        return unit;
    }

    // A version whose file is in the downloads folder, downloaded at `date`.
    std::shared_ptr<LanguageEntity> downloaded(const std::shared_ptr<VideoUnitEntity>& unit, std::int64_t languageId,
                                               const std::string& name, double date, std::int64_t grade = 2) {
        auto language = makeLanguage(unit, languageId, name);
        makeQuality(language, grade, server.url("/media/streams/x.720.mp4"), 3.2e6);
        markDownloaded(language, date, grade);
        return language;
    }
    void markDownloaded(const std::shared_ptr<LanguageEntity>& language, double date, std::int64_t grade = 2) {
        auto artwork = language->videoUnit()->artworkEntity();
        writeFile(downloadedPath(*artwork->type(), *language->remoteId()), 4096);
        language->setIsDownloaded(true);
        language->setDownloadedDate(NSDate(date));
        language->setDownloadedQualityGrade(grade);
        language->setDownloadedGroupTitle(language->downloadedFileGroupTitle());
    }
    std::string fileOf(const std::shared_ptr<LanguageEntity>& language) {
        return downloadedPath(*language->videoUnit()->artworkEntity()->type(), *language->remoteId());
    }

    // The alerts on screen, oldest first, as "title|message|button|button...".
    std::vector<std::string> alertTexts() {
        std::vector<std::string> out;
        for (const auto& alert : visibleAlerts()) {
            std::string text = alert->title().value_or("") + "|" + alert->message().value_or("");
            for (long i = 0; i < alert->numberOfButtons(); ++i) text += "|" + alert->buttonTitleAtIndex(i).value_or("");
            out.push_back(text);
        }
        return out;
    }
    void tapAlertButton(long index) {
        auto alerts = visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        alerts.back()->tapButtonAtIndex(index);
    }
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> out;
        for (const auto& entry : toasts->notifications()) out.push_back(entry.value("notification", std::string()));
        return out;
    }

    // The player presented over the window's root, if any.
    std::shared_ptr<VideoPlayerViewController> shownPlayer() const {
        auto root = window ? window->rootViewController() : nullptr;
        return root ? std::dynamic_pointer_cast<VideoPlayerViewController>(root->presentedViewController()) : nullptr;
    }

    // A picture of its own colours for each image request: a shade with a band.
    static std::shared_ptr<UIImage> picture(std::size_t index, std::size_t w = 32, std::size_t h = 18) {
        const unsigned hue = static_cast<unsigned>(index * 67 % 360);
        auto channel = [&](unsigned shift) {
            double x = ((hue + shift) % 360) / 360.0;
            return 60 + 130 * (x < 0.5 ? x * 2 : 2 - x * 2);
        };
        const double r = channel(0), g = channel(120), b = channel(240);
        std::vector<std::uint8_t> pixels(w * h * 4);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const double k = (y * 3 > h && y * 3 < h + 3) ? 0.5 : 1.0 - 0.4 * static_cast<double>(x) / w;
                auto* p = pixels.data() + (y * w + x) * 4;
                p[0] = static_cast<std::uint8_t>(r * k), p[1] = static_cast<std::uint8_t>(g * k);
                p[2] = static_cast<std::uint8_t>(b * k), p[3] = 255;
            }
        return UIImage::imageWithCGImage(
            std::make_shared<CGImage>(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels)), 1);
    }

    // Draws the screen and holds it against the picture kept in Snapshots/
    // (looked at when it was made); PLOVIX_UPDATE_SNAPSHOTS=1 keeps a new one.
    // `arrives` says which addresses bring a picture (all by default).
    void expectLooksAsKept(const std::string& name,
                           const std::string& folder = "tests/Plovix/Controllers/Downloads/Snapshots",
                           const std::function<bool(const std::string& url)>& arrives = nullptr) {
        // Every image asked for is answered, also those asked for as the answers lay out.
        std::size_t done = 0;
        for (window->layoutIfNeeded(); done < images->requests().size(); window->layoutIfNeeded())
            for (std::size_t end = images->requests().size(); done < end; ++done)
                images->complete(done, !arrives || arrives(images->requests()[done].url) ? picture(done) : nullptr);
        drainMainQueue();
        auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
        ASSERT_TRUE(shot);
        ::expectLooksAsKept(shot, folder, name);
    }

    std::shared_ptr<FakeImageLoader> images;
    std::shared_ptr<FixedFontMetrics> metrics;
    std::shared_ptr<NotificationView> toasts;
    std::shared_ptr<UIWindow> window;
};
