#pragma once
// One server alert with its seen flag; archived under its own keys.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class NotificationModel : public std::enable_shared_from_this<NotificationModel> {
public:
    // From a NotificationInfo object ("id", "link", "text"), unseen. Nothing
    // for an element that is not an object.
    static std::shared_ptr<NotificationModel> modelWithInfo(const nlohmann::json& info);
    // From an archived entry; nothing when it is not an object.
    static std::shared_ptr<NotificationModel> initWithCoder(const nlohmann::json& coder);
    nlohmann::json encodeWithCoder() const;

    const std::optional<std::int64_t>& remoteId() const { return _remoteId; }
    void setRemoteId(std::optional<std::int64_t> v) { _remoteId = v; }
    const std::optional<std::string>& link() const { return _link; }
    void setLink(std::optional<std::string> v) { _link = std::move(v); }
    const std::optional<std::string>& text() const { return _text; }
    void setText(std::optional<std::string> v) { _text = std::move(v); }
    bool seen() const { return _seen; }
    void setSeen(bool v) { _seen = v; }

private:
    std::optional<std::int64_t> _remoteId;
    std::optional<std::string> _link;
    std::optional<std::string> _text;
    bool _seen = false;
};
