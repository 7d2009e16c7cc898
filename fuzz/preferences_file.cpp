// The preferences file: whatever the file holds, reading it never ends the
// process, every getter answers, and what the reader took can be written and
// read back.
#include "Foundation/JSON.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/PlistJSON.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::text(data, size);
    const std::string path = NSFileManager::defaultManager().preferencesPath() + "/fuzz.plist";
    fuzz::writeFile(path, bytes);

    NSUserDefaults defaults(path);
    auto parsed = detail::JSONFromPlist(bytes);
    if (!parsed || !parsed->is_object()) return 0;
    for (const auto& [key, value] : parsed->items()) {
        // Written out, so that a NaN equals itself.
        fuzz::check(JSONStringFromValue(defaults.objectForKey(key)) == JSONStringFromValue(value),
                    "the defaults hold another value than the file");
        (void)defaults.stringForKey(key);
        (void)defaults.integerForKey(key);
        (void)defaults.doubleForKey(key);
        (void)defaults.boolForKey(key);
        (void)defaults.dateForKey(key);
        (void)defaults.dataForKey(key);
        (void)defaults.arrayForKey(key);
        (void)defaults.dictionaryForKey(key);
    }
    // What was read is written whole and read back by the next start.
    fuzz::check(defaults.synchronize(), "the values read cannot be written");
    NSUserDefaults reread(path);
    for (const auto& [key, value] : parsed->items()) {
        if (value.is_null()) continue;
        fuzz::check(!reread.objectForKey(key).is_null(), "a value read from the file is lost when written again");
    }
    return 0;
}
