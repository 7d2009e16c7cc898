#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "UIKit/UIWebView.h"
#include "UIKitTest.h"

namespace {
class Recorder : public UIWebViewDelegate {
public:
    std::vector<std::string> calls;
    std::optional<NSError> error;
    bool refuse = false;
    std::optional<bool> webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest&,
                                                          UIWebViewNavigationType) override {
        calls.push_back("should");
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

TEST_F(UIWebViewTest, LoadsPagesFromARealServerWithoutCookies) {
    httplib::Server server;
    std::atomic<bool> sawCookie{false};
    server.Get("/faq", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("Cookie")) sawCookie = true;
        res.set_header("Set-Cookie", "a=b");
        res.set_content("<html>FAQ</html>", "text/html");
    });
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
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 10));
    web->loadRequest(request);
    EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 10));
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
    web->loadRequest(UIWebViewRequest::requestWithURL("file:///etc/passwd"));
    drainMainQueue();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start", "fail"}));
    EXPECT_EQ(delegate->error->code, NSURLErrorUnsupportedURL);
    delegate->calls.clear();
    web->loadRequest(UIWebViewRequest::requestWithURL("http://127.0.0.1:1/nothing"));
    EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 10));
    EXPECT_EQ(delegate->calls.back(), "fail");
    // A refused request never starts.
    delegate->calls.clear();
    delegate->refuse = true;
    web->loadRequest(UIWebViewRequest::requestWithURL("http://example.org"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should"}));
    EXPECT_FALSE(web->isLoading());
}

TEST_F(UIWebViewTest, TheFetchIsInjectableAndALateAnswerToAStoppedLoadIsDropped) {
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
    pending[0]({200, "late", std::nullopt});
    drainMainQueue();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should", "start"}));
    web->reload();
    pending[1]({200, "fresh", std::nullopt});
    drainMainQueue();
    EXPECT_EQ(web->pageBody(), "fresh");
    EXPECT_EQ(web->request()->url, "https://server/page");
}
