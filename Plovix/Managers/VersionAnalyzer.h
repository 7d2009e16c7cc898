#pragma once
// Compares the server's newest build with the application's own and offers
// the update page when the application is older.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "UIKit/UIAlertView.h"

class VersionAnalyzer : public UIAlertViewDelegate, public std::enable_shared_from_this<VersionAnalyzer> {
public:
    // A version that is missing or not a string is skipped.
    void analyzeServerVersion(const nlohmann::json& version);
    void analyzeServerVersion(const std::string& version);
    // Any button but cancel opens the page "current" under the server root.
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, long buttonIndex) override;

    bool updateAlertIsVisible() const { return _updateAlertIsVisible; }

    // Numeric string comparison: runs of digits compare by value ("3.9" < "3.10").
    // Negative, zero or positive.
    static int compareNumeric(std::string_view a, std::string_view b);

private:
    bool _updateAlertIsVisible = false;
};
