#include "NSError.h"

#include <fmt/format.h>

std::string NSError::localizedDescription() const {
    if (userInfo.is_object()) {
        auto it = userInfo.find(NSLocalizedDescriptionKey);
        if (it != userInfo.end() && it->is_string()) return it->get<std::string>();
    }
    return fmt::format("{} error {}", domain, code);
}
