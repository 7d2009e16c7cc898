/*
 * Keeps user defaults as a JSON object in memory, backed by one property-list file per instance,
 * with typed getters and setters over it. standardUserDefaults() hands out a shared instance from
 * file-static storage under its own mutex, and replaces it when the computed path changes; the
 * registered reset drops it so the next call rereads the file. The constructor loads the file
 * once. After that, each setter changes _values under _mutex and calls writeLocked(), which turns
 * the whole object into XML and writes it atomically. performBatchUpdates() raises _batchDepth so
 * those writes only set _writeDeferred, and the end that brings the depth back to zero does one
 * write.
 */
#include "NSUserDefaults.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "NSBundle.h"
#include "NSFileManager.h"
#include "PlistJSON.h"
#include "Singleton.h"

namespace {

// Function-local statics are built on first call, so other files' static initialisers or reset
// hooks can reach them without depending on initialisation order.
std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<NSUserDefaults>& standardInstance() {
    static std::unique_ptr<NSUserDefaults> instance;
    return instance;
}

// A restart reads the file again.
const GlobalStateReset kStandardUserDefaultsReset(ResetStage::State,
                                                  [] { NSUserDefaults::resetStandardUserDefaults(); });

// An empty bundle identifier falls back to a fixed name, so the file still gets a real name under
// the preferences folder rather than a bare ".plist".
std::string standardPath() {
    std::string identifier = NSBundle::mainBundle().bundleIdentifier();
    if (identifier.empty()) identifier = "Plovix";
    return NSStringByAppendingPathComponent(NSFileManager::defaultManager().preferencesPath(), identifier + ".plist");
}

// Property lists have no null, so nulls are dropped here as well as in the
// file: what is read now is what is read after a restart.
nlohmann::json withoutNulls(const nlohmann::json& v) {
    if (v.is_array()) {
        auto out = nlohmann::json::array();
        for (const auto& item : v) {
            if (!item.is_null()) out.push_back(withoutNulls(item));
        }
        return out;
    }
    if (v.is_object()) {
        auto out = nlohmann::json::object();
        for (const auto& [key, item] : v.items()) {
            if (!item.is_null()) out[key] = withoutNulls(item);
        }
        return out;
    }
    // Binary JSON values become the same tagged data object that a reload would produce, so the
    // value in memory already matches the file.
    if (v.is_binary()) {
        const auto& b = v.get_binary();
        return detail::taggedData(std::string(b.begin(), b.end()));
    }
    return v;
}

// 9.2233720368547758e18 is 2^63, just past INT64_MAX as a double; anything at or beyond it
// saturates, e.g. 1e19 gives INT64_MAX. The checks come before the cast because converting an
// out-of-range or non-finite double to an integer is undefined.
std::int64_t clampToInteger(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

}  // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    // The path is worked out before locking, so the bundle and file-manager lookups run outside
    // standardMutex.
    const std::string path = standardPath();
    std::lock_guard lock(standardMutex());
    auto& instance = standardInstance();
    // A new sandbox or bundle identifier means another file.
    if (!instance || instance->path() != path) instance = std::make_unique<NSUserDefaults>(path);
    // The reference stays valid until a reset or a path change destroys this instance through the
    // unique_ptr.
    return *instance;
}

void NSUserDefaults::resetStandardUserDefaults() {
    std::lock_guard lock(standardMutex());
    standardInstance().reset();
}

NSUserDefaults::NSUserDefaults(std::string plistPath) : _path(std::move(plistPath)) { load(); }

void NSUserDefaults::load() {
    std::lock_guard lock(_mutex);
    // Cleared first, so a missing or unparsable file leaves an empty dictionary rather than stale
    // values.
    _values = nlohmann::json::object();
    auto bytes = NSFileManager::defaultManager().contentsAtPath(_path);
    if (!bytes) return;
    // A damaged file reads as empty; the next write replaces it whole.
    auto parsed = detail::JSONFromPlist(*bytes);
    // A root that parses but is not a dictionary also reads as empty.
    if (parsed && parsed->is_object()) _values = std::move(*parsed);
}

bool NSUserDefaults::writeLocked() const {
    // Inside a batch nothing is written: the flag is set and success is reported, and the end of
    // the outermost performBatchUpdates does the write.
    if (_batchDepth > 0) {
        _writeDeferred = true;
        return true;
    }
    auto xml = detail::XMLPlistFromJSON(_values);
    if (!xml) return false;
    std::error_code ec;
    const std::string folder = NSDeletingLastPathComponent(_path);
    // A folder that cannot be made surfaces through writeAtomically's result.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // It holds the user's own answers: readable by the user only.
    return NSFileManager::defaultManager().writeAtomically(_path, *xml, 0600);
}

bool NSUserDefaults::synchronize() {
    std::lock_guard lock(_mutex);
    return writeLocked();
}

// The depth is raised under the lock, but changes() runs without it because its setters take
// _mutex themselves. Setters called from other threads meanwhile also see _batchDepth > 0 and
// defer, so they join the single write.
bool NSUserDefaults::performBatchUpdates(const std::function<void()>& changes) {
    {
        std::lock_guard lock(_mutex);
        ++_batchDepth;
    }
    bool written = true;
    auto end = [&] {
        std::lock_guard lock(_mutex);
        // Only the end that returns the depth to zero writes, and only if something was deferred;
        // std::exchange clears the flag in the same step. A nested batch therefore returns true
        // without writing.
        if (--_batchDepth == 0 && std::exchange(_writeDeferred, false)) written = writeLocked();
    };
    try {
        if (changes) changes();
    } catch (...) {
        end();
        throw;
    }
    end();
    return written;
}

nlohmann::json NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.find(key);
    // A missing key gives a default-constructed json, which is null.
    return it == _values.end() ? nlohmann::json() : *it;
}

void NSUserDefaults::setObject(const nlohmann::json& value, std::string_view key) {
    // Null is never stored: setting it removes the key, so later reads see the key as absent.
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(_mutex);
    _values[std::string(key)] = withoutNulls(value);
    writeLocked();
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(_mutex);
    auto it = _values.find(key);
    // Removing an absent key writes nothing.
    if (it == _values.end()) return;
    _values.erase(it);
    writeLocked();
}

// A value of another type than the getter's reads as absent: numbers,
// booleans and numeric getters go together; texts, lists, dictionaries, dates
// and data each only with their own getter.
std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

std::int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    // A stored unsigned value above INT64_MAX saturates, e.g. 2^64-1 reads as INT64_MAX.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    // nlohmann's is_number_integer is also true for unsigned values, which is why those are
    // handled first.
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // Only floating values get here; 2.9 gives 2 and -2.9 gives -2.
    if (v.is_number()) return clampToInteger(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return 0;
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? d : 0.0;
    }
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return 0.0;
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    const auto v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) {
        const double d = v.get<double>();
        // NaN reads as false; infinities, being non-zero, read as true.
        return !std::isnan(d) && d != 0.0;
    }
    return false;
}

std::optional<NSDate> NSUserDefaults::dateForKey(std::string_view key) const { return asDate(objectForKey(key)); }

std::optional<std::string> NSUserDefaults::dataForKey(std::string_view key) const { return asData(objectForKey(key)); }

std::optional<nlohmann::json> NSUserDefaults::arrayForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v.is_array()) return std::nullopt;
    return v;
}

std::optional<nlohmann::json> NSUserDefaults::dictionaryForKey(std::string_view key) const {
    auto v = objectForKey(key);
    // Tagged dates and data are one-member objects too, so they are refused here to keep each to
    // its own getter.
    if (!v.is_object() || asDate(v) || asData(v)) return std::nullopt;
    return v;
}

void NSUserDefaults::setString(const std::string& value, std::string_view key) { setObject(value, key); }
void NSUserDefaults::setInteger(std::int64_t value, std::string_view key) { setObject(value, key); }
void NSUserDefaults::setDouble(double value, std::string_view key) { setObject(value, key); }
void NSUserDefaults::setBool(bool value, std::string_view key) { setObject(value, key); }
void NSUserDefaults::setDate(NSDate value, std::string_view key) { setObject(dateValue(value), key); }
void NSUserDefaults::setData(const std::string& bytes, std::string_view key) { setObject(dataValue(bytes), key); }

nlohmann::json NSUserDefaults::dateValue(NSDate date) { return detail::taggedDate(date.timeIntervalSince1970()); }
nlohmann::json NSUserDefaults::dataValue(const std::string& bytes) { return detail::taggedData(bytes); }

std::optional<NSDate> NSUserDefaults::asDate(const nlohmann::json& v) {
    auto t = detail::untagDate(v);
    // Non-finite seconds read as no date.
    if (!t || !std::isfinite(*t)) return std::nullopt;
    return NSDate(*t);
}

std::optional<std::string> NSUserDefaults::asData(const nlohmann::json& v) { return detail::untagData(v); }
