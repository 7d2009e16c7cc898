#pragma once
// Case and accent folding for text matching ("Amélie" matches "AMELIE").
#include <string>
#include <string_view>

namespace detail {
// Folds case (full case folding) and/or removes diacritics with ICU. Pure
// ASCII text takes a fast path.
std::string foldText(std::string_view text, bool caseInsensitive, bool diacriticInsensitive);
}  // namespace detail
