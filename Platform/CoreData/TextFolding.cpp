/*
 * Folds text for case- and accent-insensitive matching and makes locale sort keys, using a byte
 * loop for pure ASCII text and ICU for the rest. CollationKeys instances are shared per locale
 * identifier through a process-wide map under its own mutex, and a global state reset empties that
 * map. Each instance caches the keys it makes under a second mutex. keys() hands back that lock
 * still held, so the key pointers it returns stay valid until the caller lets go.
 */
#include "TextFolding.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Foundation/Singleton.h"

namespace detail {

std::string foldText(std::string_view text, bool caseInsensitive, bool diacriticInsensitive) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // ASCII has no combining marks, so diacritic folding changes nothing here; only A to Z are
    // lowered, so "AMELIE" becomes "amelie".
    if (ascii) {
        std::string out(text);
        if (caseInsensitive)
            for (auto& c : out)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (caseInsensitive) s.foldCase(U_FOLD_CASE_DEFAULT);
    // NFD splits a precomposed letter into its base letter and combining marks, and the nonspacing
    // marks are then dropped: "é" becomes "e" plus U+0301, and only "e" is kept. If ICU reports a
    // failure, the text is left case-folded only.
    if (diacriticInsensitive) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed = nfd->normalize(s, status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString stripped;
                for (int32_t i = 0; i < decomposed.length();) {
                    UChar32 c = decomposed.char32At(i);
                    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
                    // Moves past one or two UTF-16 units, so a surrogate pair is read as a single
                    // code point.
                    i += U16_LENGTH(c);
                }
                s = stripped;
            }
        }
    }
    std::string out;
    s.toUTF8String(out);
    return out;
}

struct CollationKeys::Impl {
    std::unique_ptr<icu::Collator> collator;
    std::mutex mutex;  // the remembered keys
    std::unordered_map<std::string, std::string> remembered;
};

namespace {
// More titles than a catalogue holds: past it the memory starts afresh.
constexpr std::size_t kRememberedKeys = 200'000;

std::mutex& localesMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::shared_ptr<CollationKeys>>& locales() {
    static std::map<std::string, std::shared_ptr<CollationKeys>> byLocale;
    return byLocale;
}

const GlobalStateReset kCollationKeysReset(ResetStage::State, [] {
    // Declaring `old` before the lock means the old instances are destroyed after the lock is
    // released.
    std::map<std::string, std::shared_ptr<CollationKeys>> old;
    std::lock_guard lock(localesMutex());
    old.swap(locales());
});
}  // namespace

std::shared_ptr<CollationKeys> CollationKeys::forLocale(const std::string& localeIdentifier) {
    std::lock_guard lock(localesMutex());
    // For a new identifier, operator[] inserts an empty pointer, which is filled here, so every
    // caller gets the same instance.
    auto& slot = locales()[localeIdentifier];
    if (!slot) slot = std::make_shared<CollationKeys>(localeIdentifier);
    return slot;
}

std::unique_lock<std::mutex> CollationKeys::keys(const std::vector<const std::string*>& texts,
                                                 std::vector<const std::string*>& out) {
    std::unique_lock lock(_impl->mutex);
    // The cache is cleared before this call hands out any pointer, so only keys from earlier
    // calls, whose locks are already released, are lost.
    if (_impl->remembered.size() > kRememberedKeys) _impl->remembered.clear();
    out.clear();
    out.reserve(texts.size());
    for (const auto* text : texts) {
        auto it = _impl->remembered.find(*text);
        if (it == _impl->remembered.end()) it = _impl->remembered.emplace(*text, key(*text)).first;
        out.push_back(&it->second);
    }
    return lock;
}

CollationKeys::CollationKeys(const std::string& localeIdentifier) : _impl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    _impl->collator.reset(
        icu::Collator::createInstance(icu::Locale::createCanonical(localeIdentifier.c_str()), status));
    if (U_FAILURE(status)) _impl->collator.reset();
}

CollationKeys::~CollationKeys() = default;

std::string CollationKeys::key(std::string_view text) const {
    auto* collator = _impl->collator.get();
    if (!collator) return std::string(text);
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The first buffer is twice the byte count plus 16, so a 10-byte text gets 36 bytes.
    // getSortKey reports the length it needs, and if that is larger the buffer is resized and the
    // key made again.
    std::string out(text.size() * 2 + 16, '\0');
    auto length =
        collator->getSortKey(s, reinterpret_cast<std::uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
    if (length > static_cast<int32_t>(out.size())) {
        out.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(s, reinterpret_cast<std::uint8_t*>(out.data()), length);
    }
    // The key ends in a zero byte, which orders nothing.
    out.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return out;
}

}  // namespace detail
