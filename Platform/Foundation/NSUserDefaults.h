#pragma once
// User defaults: a typed store of small values, kept as a real property-list
// file "<bundle identifier>.plist" under Library/Preferences of the sandbox.
// Every write is flushed at once (temporary file renamed over the old one).
//
// Values are JSON-like: strings, integers, doubles, booleans, arrays and
// dictionaries. Dates and data, which JSON lacks, are kept as tagged objects
// ({"$date": seconds} and {"$data": "<base64>"}) in memory and written as
// the property list's own date and data types. The file keeps dates to the
// second, between 1933 and 2069 (later or earlier ones are clamped).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "NSDate.h"

class NSUserDefaults {
public:
    static NSUserDefaults& standardUserDefaults();
    // Drops the in-memory copy so the next standardUserDefaults() rereads the file.
    static void resetStandardUserDefaults();

    explicit NSUserDefaults(std::string plistPath);

    // A missing key answers null.
    nlohmann::json objectForKey(std::string_view key) const;
    void setObject(const nlohmann::json& value, std::string_view key);  // null removes
    void removeObjectForKey(std::string_view key);

    // Typed getters: a value of another type reads as absent (nothing, 0 or
    // NO). Numbers and booleans convert into each other; texts, lists,
    // dictionaries, dates and data are only read by their own getter.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;  // saturates; 0 for a non-finite number
    double doubleForKey(std::string_view key) const;         // 0 for a non-finite number
    bool boolForKey(std::string_view key) const;
    std::optional<NSDate> dateForKey(std::string_view key) const;       // nothing for a non-finite date
    std::optional<std::string> dataForKey(std::string_view key) const;  // raw bytes
    std::optional<nlohmann::json> arrayForKey(std::string_view key) const;
    std::optional<nlohmann::json> dictionaryForKey(std::string_view key) const;

    void setString(const std::string& value, std::string_view key);
    void setInteger(std::int64_t value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void setDate(NSDate value, std::string_view key);
    void setData(const std::string& bytes, std::string_view key);

    // Writes the file now; false when it could not be written. Every setter
    // already calls it.
    bool synchronize();
    // Runs `changes` with the file written once, at their end, instead of
    // once per change (each write renames and syncs the whole file). Changes
    // made meanwhile by other threads join that write. Answers whether it
    // succeeded; batches may nest.
    bool performBatchUpdates(const std::function<void()>& changes);

    const std::string& path() const { return _path; }

    // Tagged values.
    static nlohmann::json dateValue(NSDate date);
    static nlohmann::json dataValue(const std::string& bytes);
    static std::optional<NSDate> asDate(const nlohmann::json& v);
    static std::optional<std::string> asData(const nlohmann::json& v);

private:
    void load();
    bool writeLocked() const;

    std::string _path;
    mutable std::mutex _mutex;
    nlohmann::json _values = nlohmann::json::object();
    int _batchDepth = 0;
    mutable bool _writeDeferred = false;
};
