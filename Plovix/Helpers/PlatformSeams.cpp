#include "Helpers/PlatformSeams.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "Foundation/NSLocale.h"
#include "Network/URLOpener.h"
#include "Network/URLUtilities.h"

namespace {

std::mutex gMutex;
std::function<DeviceFacts()> gDeviceFacts;
std::function<std::vector<std::string>()> gLanguages;
std::shared_ptr<AlertPresenter> gPresenter;
std::function<bool(const std::string&)> gOpenURL;

// Keeps alerts nobody shows, so a prompt still counts as on screen.
class UnattachedAlertPresenter final : public AlertPresenter {
public:
    void showAlert(const AlertRequest& alert, std::function<void(long)> tapped) override {
        _pending.push_back({alert, std::move(tapped)});
    }

private:
    std::vector<std::pair<AlertRequest, std::function<void(long)>>> _pending;
};

}  // namespace

DeviceFacts currentDeviceFacts() {
    std::function<DeviceFacts()> provider;
    {
        std::lock_guard lock(gMutex);
        provider = gDeviceFacts;
    }
    return provider ? provider() : DeviceFacts{};
}

void setDeviceFactsProvider(std::function<DeviceFacts()> provider) {
    std::lock_guard lock(gMutex);
    gDeviceFacts = std::move(provider);
}

std::vector<std::string> preferredLanguages() {
    std::function<std::vector<std::string>()> provider;
    {
        std::lock_guard lock(gMutex);
        provider = gLanguages;
    }
    if (provider) return provider();
    std::vector<std::string> languages;
    if (const char* env = std::getenv("LANGUAGE")) {
        std::stringstream list(env);
        std::string item;
        while (std::getline(list, item, ':')) {
            if (item.empty() || item == "C" || item == "POSIX") continue;
            for (auto& c : item) {
                if (c == '_') c = '-';
            }
            languages.push_back(item);
        }
    }
    if (languages.empty()) languages.push_back(NSLocale::preferredLanguage());
    return languages;
}

void setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider) {
    std::lock_guard lock(gMutex);
    gLanguages = std::move(provider);
}

std::shared_ptr<AlertPresenter> alertPresenter() {
    std::lock_guard lock(gMutex);
    if (!gPresenter) gPresenter = std::make_shared<UnattachedAlertPresenter>();
    return gPresenter;
}

void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter) {
    std::lock_guard lock(gMutex);
    gPresenter = std::move(presenter);
}

bool openURLOutsideApplication(const std::string& url) {
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard lock(gMutex);
        handler = gOpenURL;
    }
    if (handler) return URLIsHTTP(url) && handler(url);
    return URLOpener::openURL(url);
}

void setOpenURLHandler(std::function<bool(const std::string&)> handler) {
    std::lock_guard lock(gMutex);
    gOpenURL = std::move(handler);
}
