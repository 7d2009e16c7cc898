/*
 * Builds a notification from a server info object or from its archived dictionary, and writes it
 * back to that dictionary. The server form keeps the id under "id" and the archive keeps it under
 * "remoteId". A model built from the server always starts unseen.
 */
#include "Models/NotificationModel.h"

#include <nlohmann/json.hpp>

#include "Foundation/Lenient.h"

namespace {

// Only a JSON number yields an id; a numeric string such as "12", or null, leaves it absent.
std::optional<std::int64_t> integerOrNothing(const nlohmann::json& v) {
    if (v.is_number()) return lenient::longLongValue(v);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<NotificationModel> NotificationModel::modelWithInfo(const nlohmann::json& info) {
    if (!info.is_object()) return nullptr;
    auto model = std::make_shared<NotificationModel>();
    model->_remoteId = integerOrNothing(lenient::member(info, "id"));
    model->_link = lenient::stringValue(lenient::member(info, "link"));
    model->_text = lenient::stringValue(lenient::member(info, "text"));
    model->_seen = false;
    return model;
}

std::shared_ptr<NotificationModel> NotificationModel::initWithCoder(const nlohmann::json& coder) {
    if (!coder.is_object()) return nullptr;
    auto model = std::make_shared<NotificationModel>();
    model->_remoteId = integerOrNothing(lenient::member(coder, "remoteId"));
    model->_link = lenient::stringValue(lenient::member(coder, "link"));
    model->_text = lenient::stringValue(lenient::member(coder, "text"));
    model->_seen = lenient::boolValue(lenient::member(coder, "seen"));
    return model;
}

nlohmann::json NotificationModel::encodeWithCoder() const {
    nlohmann::json out = nlohmann::json::object();
    // Absent fields are left out rather than written as null, so initWithCoder reads them back as
    // absent; seen is always written.
    if (_remoteId) out["remoteId"] = *_remoteId;
    if (_link) out["link"] = *_link;
    if (_text) out["text"] = *_text;
    out["seen"] = _seen;
    return out;
}
