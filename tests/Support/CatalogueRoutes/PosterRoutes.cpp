// The catalogue server's pictures: posters, banners, episode or video
// thumbnails and downloaded movies' pictures, each of its own colour made from
// the file name, so the screens show pictures when the catalogue's addresses
// point at the server.
#include <cstdint>
#include <regex>
#include <string>

#include <zlib.h>

#include "Support/CatalogueRoutes/CatalogueRoutes.h"

namespace fixtures {

namespace {

// The two serve functions rewrite only addresses on this host.
constexpr const char* kImageHost = "http://img.plovix.invalid";

// Writes one PNG chunk: the big-endian data length, the 4-character type, the data, then a CRC-32
// over type and data but not the length.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    auto be32 = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xff);
    };
    be32(static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A picture of the name's hue, shaded from top to bottom, with a dark band near the foot.
std::string namedPicture(const std::string& name, int w, int h) {
    // A name always hashes to the same hue, so a title keeps its colour on every screen.
    const auto hash = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()), name.size()));
    const double hue = (hash % 360) / 360.0;
    auto channel = [hue](double shift) {
        // x is the fractional part of hue + shift, so each channel follows a triangle wave: 70 at
        // x 0 or 1, 190 at x 0.5.
        double x = hue + shift - static_cast<int>(hue + shift);
        return 70 + 120 * (x < 0.5 ? x * 2 : 2 - x * 2);
    };
    // The three channels sample the wave a third apart.
    const double rgb[3] = {channel(0), channel(1.0 / 3), channel(2.0 / 3)};
    return rgbPNG(w, h, [&](int, int y, int c) {
        // Rows strictly between 3/4 and 4/5 of the height get 0.45; the others darken from 1.0 at
        // the top to just above 0.6 at the foot. For h 156 the band is rows 118 to 123.
        const double k = (y > h * 3 / 4 && y < h * 4 / 5) ? 0.45 : 1.0 - 0.4 * y / h;
        return static_cast<std::uint8_t>(rgb[c] * k);
    });
}

// A poster: 104 x 156, square for music artists.
std::string posterPicture(const std::string& name, bool square) { return namedPicture(name, 104, square ? 104 : 156); }

}  // namespace

// Each row is filter byte 0 (no filter) and then width × 3 channel bytes; the whole is
// zlib-compressed into one IDAT chunk.
std::string rgbPNG(int width, int height, const std::function<std::uint8_t(int x, int y, int channel)>& value) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) raw += static_cast<char>(value(x, y, c));
    }
    // compressBound gives the worst-case output size; compress sets size to the actual length.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    // The fixed eight-byte PNG signature.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (std::uint32_t v : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
    // Bit depth 8, colour type 2 (RGB), default compression and filter methods, no interlace,
    // matching the three bytes per pixel above.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

void servePostersFrom(CatalogueDocuments& documents, const std::string& rootURL) {
    // Only poster strings under the image host's /posters/ are rewritten, keeping the file name;
    // documents that are absent or not arrays are skipped.
    const std::string from = std::string(kImageHost) + "/posters/";
    for (const char* name : {"movies_lite.json", "tv_lite.json", "music_lite.json"}) {
        auto it = documents.find(name);
        if (it == documents.end() || !it->second.is_array()) continue;
        for (auto& title : it->second) {
            if (!title.is_object() || !title.contains("poster") || !title["poster"].is_string()) continue;
            const auto poster = title["poster"].get<std::string>();
            if (poster.rfind(from, 0) == 0) title["poster"] = rootURL + "/posters/" + poster.substr(from.size());
        }
    }
}

void serveDetailPicturesFrom(nlohmann::json& answer, const std::string& rootURL) {
    const std::string from = std::string(kImageHost) + "/";
    // A string starting with the image host and a slash gets the same path under rootURL; other
    // values, non-strings included, stay as they are.
    auto move = [&](nlohmann::json& value) {
        if (!value.is_string()) return;
        const auto address = value.get<std::string>();
        if (address.rfind(from, 0) == 0) value = rootURL + "/" + address.substr(from.size());
    };
    if (!answer.is_object()) return;
    for (const char* key : {"banner", "banner_2"})
        if (answer.contains(key)) move(answer[key]);
    if (answer.contains("thumbs") && answer["thumbs"].is_object())
        for (auto& picture : answer["thumbs"]) move(picture);
    if (answer.contains("videos") && answer["videos"].is_array())
        for (auto& video : answer["videos"])
            if (video.is_object() && video.contains("pic")) move(video["pic"]);
}

void addPosterRoutes(httplib::Server& server, const CatalogueServer&) {
    // m: movies, t: TV shows, a: music artists (square).
    server.Get("/+posters/([mta][0-9]{1,12})\\.jpg", [](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        // Artists' posters are 104 × 104, all others 104 × 156; sent as PNG although the path ends
        // in .jpg.
        res.set_content(posterPicture(name, name[0] == 'a'), "image/png");
    });
    // Banners of shows (t) and artists (a), and episode or video thumbnails, 16:9.
    server.Get("/+banners/([ta][0-9]{1,12})\\.jpg", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(namedPicture(req.matches[1], 320, 160), "image/png");
    });
    server.Get("/+thumbs/([a-z0-9]{1,40})\\.jpg", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(namedPicture(req.matches[1], 160, 90), "image/png");
    });
    // A downloaded movie's picture, of its poster's colour.
    server.Get("/+upload/movies_thumbs/([0-9]{1,12})", [](const httplib::Request& req, httplib::Response& res) {
        // Prefixing "m" gives the same name, and so the same colour, as the movie's poster
        // /posters/m<id>.jpg.
        res.set_content(namedPicture("m" + req.matches[1].str(), 160, 90), "image/png");
    });
}

}  // namespace fixtures
