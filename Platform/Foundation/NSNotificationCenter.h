#pragma once
// Notifications by name. Posting delivers synchronously on the posting thread
// (the application posts on the main thread); observers registered with a
// queue receive the notification through that queue.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Dispatch.h"

struct NSNotification {
    std::string name;
    // The sender, compared by identity for observer filters. May be null.
    const void* object = nullptr;
    // A dictionary passed as the notification's object (e.g. {"type", "id"}).
    nlohmann::json objectValue;
    nlohmann::json userInfo;
};

using NSNotificationBlock = std::function<void(const NSNotification&)>;

// Returned by the block form; pass it to removeObserver.
class NSNotificationObserverToken {
public:
    virtual ~NSNotificationObserverToken() = default;
};
using NSObserverToken = std::shared_ptr<NSNotificationObserverToken>;

class NSNotificationCenter {
public:
    static NSNotificationCenter& defaultCenter();

    // Block form. Empty name observes every name; null object observes every sender.
    NSObserverToken addObserverForName(std::string name, const void* object, dispatch_queue_t queue,
                                       NSNotificationBlock block);
    // Receiver form: `observer` identifies the registration for removal.
    void addObserver(const void* observer, std::string name, const void* object, NSNotificationBlock block);

    void removeObserver(const NSObserverToken& token);
    void removeObserver(const void* observer);  // every registration of the receiver
    void removeObserver(const void* observer, std::string_view name, const void* object = nullptr);

    void postNotification(const NSNotification& note);
    void postNotificationName(std::string name, const void* object = nullptr, nlohmann::json userInfo = nullptr);
    // Posts with a dictionary object.
    void postNotificationNameWithObjectValue(std::string name, nlohmann::json objectValue,
                                             nlohmann::json userInfo = nullptr);

    std::size_t observerCount() const;
    void removeAllObservers();

private:
    struct Registration;
    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<Registration>> _registrations;
};
