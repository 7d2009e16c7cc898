#include "MediaPlayer/AVAudioSession.h"

#include "Foundation/NSError.h"
#include "Foundation/Singleton.h"

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() { return SharedInstance<AVAudioSession>::get(); }

bool AVAudioSession::setCategory(std::string_view category, std::optional<NSError>* error) {
    if (category != AVAudioSessionCategoryAmbient && category != AVAudioSessionCategorySoloAmbient &&
        category != AVAudioSessionCategoryPlayback) {
        if (error) *error = NSError::make("NSOSStatusErrorDomain", -50);
        return false;
    }
    _category = std::string(category);
    return true;
}
