#pragma once
// The ad targeting: the user's age range and gender, asked once in a popup
// (first at an activation more than a day after the first check, then at
// each activation until answered), and the device's last city-level location;
// written onto every ad request the three networks build. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Services/Location/LocationRequest.h"

class RevMobAds;
class GADRequest;
class IaAdView;

// User-defaults keys (each holds its own name).
inline constexpr std::string_view kTargetingInfoReceivedKey = "kTargetingInfoReceivedKey";
inline constexpr std::string_view kTargetingInfoKey = "kTargetingInfoKey";
inline constexpr std::string_view kTargetingRequestDateKey = "kTargetingRequestDateKey";
inline constexpr std::string_view kCurrentUserLocationKey = "CurrentUserLocation";

// The targeting question on screen; the application delegate sets it through
// AdvTargetingManager::setPresenter (none: the question is never asked).
class AdvTargetingPresenter {
public:
    virtual ~AdvTargetingPresenter() = default;
    // Whether the question has answers to choose (one that has none could never be closed).
    virtual bool hasAnswers() = 0;
    virtual bool isAsking() = 0;
    // The question's popup over the shell.
    virtual void ask() = 0;
    // The popup fades out.
    virtual void endAsking() = 0;
};

class AdvTargetingManager : public std::enable_shared_from_this<AdvTargetingManager> {
public:
    static constexpr double kLocationTimeout = 10;
    static constexpr double kRequestInterval = 86400;
    static constexpr double kSecondsPerYear = 31536000;

    static std::shared_ptr<AdvTargetingManager> shared();
    static void setPresenter(std::shared_ptr<AdvTargetingPresenter> presenter);
    // Loads the stored answer and location.
    AdvTargetingManager();

    // At an activation with a settings document: a location request, then the
    // question when it is due and not on screen.
    void requestInfoIfNeeded();
    // The user's answer ("Done"): stored, and the popup fades out.
    void saveTargetAgeInfo(const nlohmann::json& ageInfo, long gender);
    // The 24-hour rule; the first check stores its date and answers NO.
    bool shouldRequestInfo();

    // Write the targeting onto a request; nothing before the user answered.
    void configRevMobSession(RevMobAds& session);
    void configAdmobRequest(GADRequest& request);
    void configInneractiveView(IaAdView& view);

    bool targetingInfoReceived() const { return _targetingInfoReceived; }
    const nlohmann::json& targetingInfo() const { return _targetingInfo; }
    const std::optional<CLLocation>& userLocation() const { return _userLocation; }

    // An age within the answer's range: maxAge <= minAge gives minAge, else
    // minAge + 1 ... maxAge. `random` is a uniformly random 32-bit number.
    static long drawAge(long minAge, long maxAge, std::uint32_t random);

private:
    // The answer's "minAge" and "maxAge" (nothing without an answer).
    std::optional<std::pair<long, long>> ageRange() const;
    std::optional<long> gender() const;
    long randomAge() const;
    void storeLocation(const CLLocation& location);

    bool _targetingInfoReceived = false;
    nlohmann::json _targetingInfo;
    std::optional<CLLocation> _userLocation;
};
