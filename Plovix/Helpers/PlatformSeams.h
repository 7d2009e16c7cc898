#pragma once
// The few platform facts and services the server client and the version
// prompt reach through a switchable function, so they can be pointed at the
// interface kit's device, screen and alert objects and replaced in tests.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DeviceFacts {
    std::string model = "iPhone";
    std::string systemVersion = "8.0";
    // 0 when the screen reports none.
    double scale = 2.0;
    std::optional<std::string> uniqueDeviceIdentifier;
};

DeviceFacts currentDeviceFacts();
// nullptr restores the defaults above.
void setDeviceFactsProvider(std::function<DeviceFacts()> provider);

// The device's preferred languages, most preferred first: $LANGUAGE
// ("de:en"), else the current locale's language.
std::vector<std::string> preferredLanguages();
void setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider);

// A modal alert whose completion receives the tapped button's index; the
// cancel button has index 0 and the other buttons follow in order.
struct AlertRequest {
    std::string title;
    std::string message;
    std::optional<std::string> cancelButtonTitle;
    std::vector<std::string> otherButtonTitles;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showAlert(const AlertRequest& alert, std::function<void(long buttonIndex)> tapped) = 0;
};

// Alerts go to the installed presenter; with none they are kept in a list
// that nothing shows (the default until an interface is attached).
std::shared_ptr<AlertPresenter> alertPresenter();
void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter);

// Opens an address outside the application (http and https only).
bool openURLOutsideApplication(const std::string& url);
// nullptr restores the platform opener.
void setOpenURLHandler(std::function<bool(const std::string&)> handler);
