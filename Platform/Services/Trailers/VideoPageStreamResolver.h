#pragma once
// The trailer service's stream resolver: fetches a watch page and reads its
// direct MP4 (H.264) streams by quality name ("hd1080", "hd720", "medium",
// "small"). The watch pages come from the trailer host, a setting of the
// program (tests point it at the fixture server): the page address keeps its
// path and query and takes the setting's scheme, host and port.
#include <map>
#include <optional>
#include <string>

class VideoPageStreamResolver {
public:
    VideoPageStreamResolver() = delete;

    // Blocking: for a worker thread. Quality name -> address (http and https
    // only); a failure answers {"error": reason} alone.
    static std::map<std::string, std::string> h264videosWithPageURL(const std::string& pageURL);

    // "http://host:port" or nothing (the addresses as given). False, and
    // nothing changed, for anything but http(s) with a host.
    static bool setHostOverride(std::optional<std::string> root);
    static std::optional<std::string> hostOverride();
    // The address the page is fetched from.
    static std::string effectivePageURL(const std::string& pageURL);
};
