/*
 * Reads the application's build number from the main bundle and compares it with the server's
 * version, run by run of digits. When the server's is newer, it shows one update alert, with this
 * analyzer as the alert's delegate. The visible flag holds back further alerts until a button is
 * pressed.
 */
#include "Managers/VersionAnalyzer.h"

#include <cctype>

#include "Constants/AppConstants.h"
#include "Foundation/NSBundle.h"
#include "Helpers/PlatformSeams.h"
#include "Managers/DataSynchronizer.h"

namespace {

constexpr const char* kUpdateAlertMessage = "The new version of the Plovix is available!";

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Walks both strings together: digit runs compare by value and other characters by byte. For
// example, "3.9" against "3.10" has equal '3' and '.', then runs "9" and "10" of lengths 1 and 2,
// so the result is -1.
int VersionAnalyzer::compareNumeric(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Compare the values without converting: skip leading zeros, then length, then digits.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // The si + 1 < ei bound keeps one digit, so "007" equals "7" and "00" equals "0".
            const std::size_t li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            const int c = a.substr(si, li).compare(b.substr(sj, lj));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // A string whose extra tail remains ranks higher, so "1.2" < "1.2.1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void VersionAnalyzer::analyzeServerVersion(const nlohmann::json& version) {
    if (!version.is_string()) return;
    analyzeServerVersion(version.get<std::string>());
}

void VersionAnalyzer::analyzeServerVersion(const std::string& version) {
    const auto build = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion");
    if (!build.is_string()) return;
    // An equal or newer local build, or an alert already shown, ends here.
    if (compareNumeric(build.get<std::string>(), version) >= 0 || _updateAlertIsVisible) return;
    auto alert =
        std::make_shared<UIAlertView>(std::string(kAppTitle), std::string(kUpdateAlertMessage), weak_from_this(),
                                      std::string("Cancel"), std::vector<std::string>{"Update"});
    alert->show();
    _updateAlertIsVisible = true;
}

void VersionAnalyzer::alertViewClickedButtonAtIndex(UIAlertView& alertView, long buttonIndex) {
    if (buttonIndex != alertView.cancelButtonIndex()) {
        if (auto page = DataSynchronizer::shared()->actualURLforPath("current")) openURLOutsideApplication(*page);
    }
    // Cleared on any button, so a later check can alert again.
    _updateAlertIsVisible = false;
}
