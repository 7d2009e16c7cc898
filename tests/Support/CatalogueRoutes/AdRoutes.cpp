// The ad host of the three ad networks: a creative for every network,
// format and identifier, GET /ads/<network>/<banner|interstitial>?id=&w=&h=,
// a PNG of the asked size (within bounds) in the network's colours, with its
// click address in the header "X-Ad-Click"; the click leads to a landing page.
#include <algorithm>
#include <cstdint>
#include <string>

#include <zlib.h>

#include "Support/CatalogueRoutes/CatalogueRoutes.h"

namespace fixtures {

namespace {

// An RGB triple; creativePNG writes its bytes in r, g, b order for each pixel, as PNG colour type
// 2 expects.
struct Colour {
    std::uint8_t r, g, b;
};

// Four bytes, most significant first, as PNG needs for lengths, sizes and CRCs: 320 gives 00 00 01
// 40.
void appendBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// A chunk is its data length, the four-letter type, the data, then a CRC-32 over type and data
// only, which is why body joins the two before the checksum.
void appendPNGChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    appendBigEndian(png, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A creative: the network's colour with a lighter frame and a band of three
// blocks across the middle, so each network's ad is told apart at a glance.
std::string creativePNG(int w, int h, Colour base, Colour accent) {
    // Each row is a filter byte 0 (none) and then w pixels of three bytes, so a 320x50 banner
    // takes (320*3+1)*50 = 48,050 bytes.
    std::string raw;
    raw.reserve(static_cast<std::size_t>((w * 3 + 1) * h));
    // The frame is a sixteenth of the shorter side, at least 2: 3 pixels for 320x50.
    const int frame = std::max(2, std::min(w, h) / 16);
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) {
            const bool border = x < frame || y < frame || x >= w - frame || y >= h - frame;
            // The middle third of the rows is cut into seven columns, and the odd ones (1, 3, 5)
            // take the accent, giving three blocks.
            const bool band = y > h / 3 && y < 2 * h / 3 && (x * 7 / w) % 2 == 1;
            const Colour c = border || band ? accent : base;
            raw += static_cast<char>(c.r);
            raw += static_cast<char>(c.g);
            raw += static_cast<char>(c.b);
        }
    }
    // compress sets size to the packed length, which then trims the buffer.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(w));
    appendBigEndian(header, static_cast<std::uint32_t>(h));
    // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace methods 0.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    appendPNGChunk(png, "IHDR", header);
    appendPNGChunk(png, "IDAT", packed);
    appendPNGChunk(png, "IEND", "");
    return png;
}

// Text of one to five digits is clamped to 16..2048 (w=99999 gives 2048, w=8 gives 16); anything
// else gives the fallback, and the length limit keeps stoi in range.
int dimension(const httplib::Request& req, const char* key, int fallback) {
    if (!req.has_param(key)) return fallback;
    const std::string text = req.get_param_value(key);
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return std::clamp(std::stoi(text), 16, 2048);
}

}  // namespace

// The handler keeps a reference to catalogue, so it must outlive the server, and reads rootURL per
// request, so the click address has the bound port.
void addAdRoutes(httplib::Server& server, const CatalogueServer& catalogue) {
    server.Get("/+ads/(revmob|admob|inneractive)/(banner|interstitial)/?",
               [&catalogue](const httplib::Request& req, httplib::Response& res) {
                   const std::string network = req.matches[1];
                   const bool banner = req.matches[2] == "banner";
                   // Any non-empty id gets a creative.
                   if (!req.has_param("id") || req.get_param_value("id").empty()) {
                       res.status = 404;
                       return;
                   }
                   const int w = dimension(req, "w", 320);
                   // Defaults: 320x50 for banners, 320x480 for interstitials.
                   const int h = dimension(req, "h", banner ? 50 : 480);
                   Colour base{0x1d, 0x5f, 0xa8}, accent{0xff, 0xc8, 0x01};
                   if (network == "revmob") base = {0x8a, 0x1f, 0x2b};
                   if (network == "inneractive") base = {0x2b, 0x7a, 0x3c};
                   res.set_header("X-Ad-Click", catalogue.rootURL() + "/ads/landing/" + network);
                   res.set_header("Cache-Control", "no-store");
                   res.set_content(creativePNG(w, h, base, accent), "image/png");
               });
    // Any lower-case name gets a page, not only the three networks.
    server.Get("/+ads/landing/([a-z]+)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ad</title></head><body><h1>" +
                            std::string(req.matches[1]) + "</h1><p>The advertiser's page.</p></body></html>",
                        "text/html; charset=utf-8");
    });
}

}  // namespace fixtures
