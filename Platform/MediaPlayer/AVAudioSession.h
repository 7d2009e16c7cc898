#pragma once
// The application's audio session: its category. Nothing routes sound here
// beyond the player's own output; the category is kept for the callers that
// ask for it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct NSError;

inline constexpr std::string_view AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr std::string_view AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr std::string_view AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";

class AVAudioSession {
public:
    static std::shared_ptr<AVAudioSession> sharedInstance();

    // False, with an error, for a name that is not a category.
    bool setCategory(std::string_view category, std::optional<NSError>* error = nullptr);
    const std::string& category() const { return _category; }

private:
    std::string _category{AVAudioSessionCategorySoloAmbient};
};
