// Keyed-archive decoding, and the lists restored from it: any data gives a
// value or nothing, and a value archived again reads back the same.
#include <nlohmann/json.hpp>

#include "Foundation/NSKeyedArchiver.h"
#include "FuzzSupport.h"
#include "Models/NotificationModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(fuzz::text(data, size));
    auto root = NSKeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (!root) return 0;
    auto again = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(*root));
    fuzz::check(again.has_value(), "an archived value does not read back");
    fuzz::check(*again == *root, "an archived value reads back changed");
    if (root->is_array()) {
        // The stored alerts, as the alerts manager restores them.
        for (const auto& entry : *root) {
            if (auto model = NotificationModel::initWithCoder(entry)) {
                auto coded = NotificationModel::initWithCoder(model->encodeWithCoder());
                fuzz::check(coded && coded->encodeWithCoder() == model->encodeWithCoder(),
                            "an alert does not survive its archive");
            }
        }
    }
    return 0;
}
