#pragma once
// Decompression bombs made on the spot: a PNG of width x height black pixels
// (grey, one bit each) whose rows deflate to almost nothing, so an 8192 x
// 8192 picture is some 8 KB. Without the allocation of its rows.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

inline void appendPNGChunk(std::string& png, const char* type, const std::string& data) {
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

inline std::string bombPNG(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    appendPNGChunk(png, "IHDR", header);

    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::vector<Bytef> row(1 + (width + 7) / 8, 0), out(1 << 16);
    std::string compressed;
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendPNGChunk(png, "IDAT", compressed);
    appendPNGChunk(png, "IEND", "");
    return png;
}

// A JPEG whose Huffman table lists 16 x 255 codes (a table holds 256 at
// most): a decoder that trusts the counts writes some 3.8 KB past its table.
inline std::string oversizedHuffmanJPEG() {
    std::string jpeg("\xFF\xD8", 2);
    const std::size_t codes = 16 * 255;
    const std::size_t length = 2 + 1 + 16 + codes;
    jpeg += std::string("\xFF\xC4", 2);
    jpeg += static_cast<char>(length >> 8);
    jpeg += static_cast<char>(length & 0xFF);
    jpeg += '\x00';  // DC table 0
    jpeg += std::string(16, '\xFF');
    for (std::size_t i = 0; i < codes; ++i) jpeg += static_cast<char>(i & 0xFF);
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

}  // namespace fixtures
