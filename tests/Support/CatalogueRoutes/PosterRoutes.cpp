// The catalogue server's posters: a picture of its own colour for every
// title, made from the file name, so the lists show posters when the
// catalogue's poster addresses point at the server.
#include <cstdint>
#include <regex>
#include <string>

#include <zlib.h>

#include "Support/CatalogueRoutes/CatalogueRoutes.h"

namespace fixtures {

namespace {

constexpr const char* kImageHost = "http://img.plovix.invalid";

void appendChunk(std::string& png, const char* type, const std::string& data) {
    auto be32 = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xff);
    };
    be32(static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A poster: a vertical shade of the title's hue with a dark band near the foot.
std::string posterPicture(const std::string& name, bool square) {
    const int w = 104, h = square ? 104 : 156;
    const auto hash = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()), name.size()));
    const double hue = (hash % 360) / 360.0;
    auto channel = [hue](double shift) {
        double x = hue + shift - static_cast<int>(hue + shift);
        return 70 + 120 * (x < 0.5 ? x * 2 : 2 - x * 2);
    };
    const double rgb[3] = {channel(0), channel(1.0 / 3), channel(2.0 / 3)};
    return rgbPNG(w, h, [&](int, int y, int c) {
        const double k = (y > h * 3 / 4 && y < h * 4 / 5) ? 0.45 : 1.0 - 0.4 * y / h;
        return static_cast<std::uint8_t>(rgb[c] * k);
    });
}

}  // namespace

std::string rgbPNG(int width, int height, const std::function<std::uint8_t(int x, int y, int channel)>& value) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) raw += static_cast<char>(value(x, y, c));
    }
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (std::uint32_t v : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

void servePostersFrom(CatalogueDocuments& documents, const std::string& rootURL) {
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

void addPosterRoutes(httplib::Server& server, const CatalogueServer&) {
    // m: movies, t: TV shows, a: music artists (square).
    server.Get("/+posters/([mta][0-9]{1,12})\\.jpg", [](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        res.set_content(posterPicture(name, name[0] == 'a'), "image/png");
    });
}

}  // namespace fixtures
