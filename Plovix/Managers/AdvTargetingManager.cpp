/*
 * Keeps the user's answered age range and gender and the last city-level location. They are loaded
 * from user defaults at construction, and each change is written back at once. requestInfoIfNeeded
 * starts a location request on every call. Until an answer is stored, it also shows the question
 * through the process-wide presenter, once shouldRequestInfo finds that a day has passed since its
 * first check. saveTargetAgeInfo stores the answer and closes the question. The three config
 * methods then copy whichever of gender, age and location exist onto each network's request,
 * drawing a fresh age from the range for the two that take a single age.
 */
#include "Managers/AdvTargetingManager.h"

#include <random>

#include <cmath>

#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Services/Ads/GADBannerView.h"
#include "Services/Ads/InneractiveAdSDK.h"
#include "Services/Ads/RevMobAds.h"

namespace {

NSUserDefaults& targetingDefaults() { return NSUserDefaults::standardUserDefaults(); }

// One presenter for the whole process, held in a function-local static so every manager and the
// static setPresenter share it.
std::shared_ptr<AdvTargetingPresenter>& targetingPresenter() {
    static std::shared_ptr<AdvTargetingPresenter> presenter;
    return presenter;
}

// Registers a ResetStage::State reset whose action drops the shared presenter.
const GlobalStateReset kPresenterReset(ResetStage::State, [] { targetingPresenter().reset(); });

// Reads a member as a whole number. Integers pass as they are. Floats are truncated toward zero
// only when strictly inside ±1e9, so 2.7 gives 2 while NaN and 1e12 give nothing. Booleans become
// 1 or 0. Anything else, or a non-object, gives nothing.
std::optional<long> targetingInteger(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<long>();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (!(v > -1e9 && v < 1e9)) return std::nullopt;
        return static_cast<long>(v);
    }
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    return std::nullopt;
}

// Callers check that object is an object first. Infinities and NaN are refused so a stored
// location never carries them.
std::optional<double> targetingFiniteNumber(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// The location as plain typed values.
nlohmann::json storedLocationValue(const CLLocation& location) {
    return {{"latitude", location.latitude},
            {"longitude", location.longitude},
            {"horizontalAccuracy", location.horizontalAccuracy},
            {"timestamp", location.timestamp.timeIntervalSince1970()}};
}

// Rebuilds a location only when latitude, longitude and accuracy are finite numbers and the
// coordinates lie within ±90 and ±180. A missing or non-finite timestamp is passed on as 0.
std::optional<CLLocation> locationFromStoredValue(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto latitude = targetingFiniteNumber(value, "latitude");
    auto longitude = targetingFiniteNumber(value, "longitude");
    auto accuracy = targetingFiniteNumber(value, "horizontalAccuracy");
    if (!latitude || !longitude || !accuracy) return std::nullopt;
    if (*latitude < -90 || *latitude > 90 || *longitude < -180 || *longitude > 180) return std::nullopt;
    CLLocation location{*latitude, *longitude, *accuracy,
                        NSDate(targetingFiniteNumber(value, "timestamp").value_or(0))};
    return location;
}

}  // namespace

std::shared_ptr<AdvTargetingManager> AdvTargetingManager::shared() {
    return SharedInstance<AdvTargetingManager>::get();
}

void AdvTargetingManager::setPresenter(std::shared_ptr<AdvTargetingPresenter> presenter) {
    targetingPresenter() = std::move(presenter);
}

AdvTargetingManager::AdvTargetingManager() {
    // A missing info dictionary leaves _targetingInfo null, so ageRange and gender give nothing
    // until an answer is saved.
    _targetingInfoReceived = targetingDefaults().boolForKey(kTargetingInfoReceivedKey);
    _targetingInfo = targetingDefaults().dictionaryForKey(kTargetingInfoKey).value_or(nlohmann::json());
    _userLocation = locationFromStoredValue(targetingDefaults().objectForKey(kCurrentUserLocationKey));
}

long AdvTargetingManager::drawAge(long minAge, long maxAge, std::uint32_t random) {
    // Example: minAge 18 and maxAge 24 give span 6, and random % 6 falls in 0..5; adding 1 and 18
    // yields 19..24. Equal or reversed bounds return before the modulo, so span is never 0.
    if (maxAge <= minAge) return minAge;
    const auto span = static_cast<std::uint64_t>(maxAge - minAge);
    return static_cast<long>(random % span) + 1 + minAge;
}

long AdvTargetingManager::randomAge() const {
    auto range = ageRange();
    if (!range) return 0;
    // One device serves every call. Each caller checks ageRange first, so the 0 fallback never
    // reaches a request.
    static std::random_device device;
    return drawAge(range->first, range->second, static_cast<std::uint32_t>(device()));
}

std::optional<std::pair<long, long>> AdvTargetingManager::ageRange() const {
    if (!_targetingInfo.is_object()) return std::nullopt;
    auto it = _targetingInfo.find("age");
    if (it == _targetingInfo.end()) return std::nullopt;
    // Both bounds go through targetingInteger, so 18.9 reads as 18. Their order is not checked
    // here; drawAge handles max <= min.
    auto minAge = targetingInteger(*it, "minAge");
    auto maxAge = targetingInteger(*it, "maxAge");
    if (!minAge || !maxAge) return std::nullopt;
    return std::make_pair(*minAge, *maxAge);
}

std::optional<long> AdvTargetingManager::gender() const {
    auto g = targetingInteger(_targetingInfo, "gender");
    // An absent value compares unequal to both 0 and 1, so it also gives nothing, as does any
    // stored number other than 0 or 1.
    if (g != 0 && g != 1) return std::nullopt;
    return g;
}

void AdvTargetingManager::requestInfoIfNeeded() {
    // The callback holds only a weak reference, so a location arriving after the manager is gone
    // is dropped.
    std::weak_ptr<AdvTargetingManager> weak = weak_from_this();
    LocationRequest::requestLocationWithDesiredAccuracy(
        LocationAccuracy::City, kLocationTimeout, true,
        [weak](std::optional<CLLocation> location, LocationAccuracy, LocationStatus status) {
            auto self = weak.lock();
            if (!self || status != LocationStatus::Success || !location) return;
            self->storeLocation(*location);
        });
    // The location request above runs on every call, even after an answer exists; only the
    // question stops.
    if (_targetingInfoReceived) return;
    auto presenter = targetingPresenter();
    if (!presenter || !presenter->hasAnswers()) return;
    // shouldRequestInfo is evaluated before isAsking, so the first eligible call stores the
    // reference date even while a popup is showing.
    if (shouldRequestInfo() && !presenter->isAsking()) presenter->ask();
}

void AdvTargetingManager::storeLocation(const CLLocation& location) {
    _userLocation = location;
    targetingDefaults().setObject(storedLocationValue(location), kCurrentUserLocationKey);
    targetingDefaults().synchronize();
}

bool AdvTargetingManager::shouldRequestInfo() {
    // Example: a first check at time T stores T and answers false. A check at T + 86401 seconds
    // answers true, and so does every later one, because nothing moves the stored date forward.
    auto date = targetingDefaults().dateForKey(kTargetingRequestDateKey);
    if (!date) {
        targetingDefaults().setDate(NSDate::date(), kTargetingRequestDateKey);
        targetingDefaults().synchronize();
        return false;
    }
    return date->timeIntervalSince1970() + kRequestInterval < NSDate::date().timeIntervalSince1970();
}

void AdvTargetingManager::saveTargetAgeInfo(const nlohmann::json& ageInfo, long gender) {
    // Replaces the whole dictionary, dropping any earlier keys. The gender is stored as given,
    // though gender() later accepts only 0 or 1.
    _targetingInfo = {{"age", ageInfo}, {"date", NSUserDefaults::dateValue(NSDate::date())}, {"gender", gender}};
    _targetingInfoReceived = true;
    targetingDefaults().setObject(_targetingInfo, kTargetingInfoKey);
    targetingDefaults().setBool(true, kTargetingInfoReceivedKey);
    targetingDefaults().synchronize();
    // The popup is closed only after the answer is persisted.
    if (auto presenter = targetingPresenter()) presenter->endAsking();
}

void AdvTargetingManager::configRevMobSession(RevMobAds& session) {
    if (!_targetingInfoReceived) return;
    // 0 becomes 1, and the only other accepted value (1) becomes 2.
    if (auto g = gender()) session.setUserGender(*g == 0 ? 1 : 2);
    if (auto range = ageRange()) {
        session.setUserAgeRangeMax(static_cast<int>(range->second));
        session.setUserAgeRangeMin(static_cast<int>(range->first));
    }
    if (_userLocation) {
        session.setUserLatitude(_userLocation->latitude);
        session.setUserLongitude(_userLocation->longitude);
        session.setUserAccuracy(_userLocation->horizontalAccuracy);
    }
}

void AdvTargetingManager::configAdmobRequest(GADRequest& request) {
    if (!_targetingInfoReceived) return;
    if (auto g = gender()) request.setGender(*g == 0 ? kGADGenderMale : kGADGenderFemale);
    if (ageRange())
        request.setBirthday(NSDate::dateWithTimeIntervalSinceNow(-static_cast<double>(randomAge()) * kSecondsPerYear));
    if (_userLocation)
        request.setLocationWithLatitudeLongitudeAccuracy(_userLocation->latitude, _userLocation->longitude,
                                                         _userLocation->horizontalAccuracy);
}

void AdvTargetingManager::configInneractiveView(IaAdView& view) {
    if (!_targetingInfoReceived) return;
    auto& config = view.adConfig();
    if (auto g = gender()) config.userGender = *g == 0 ? "m" : "f";
    // Each call draws a new age, so repeated requests can carry different ages within the same
    // range.
    if (ageRange()) config.userAge = static_cast<int>(randomAge());
    if (_userLocation) {
        config.location =
            IaAdConfig::Location{_userLocation->latitude, _userLocation->longitude, _userLocation->horizontalAccuracy};
        config.autoLocationData = true;
    }
}
