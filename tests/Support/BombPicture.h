#pragma once
// Decompression bombs made on the spot: a PNG of width x height black pixels
// (grey, one bit each) whose rows deflate to almost nothing, so an 8192 x
// 8192 picture is some 8 KB, made without the allocation of its rows; a
// progressive JPEG of one colour; and a JPEG that overran a decoder's table.
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Support/Deflate.h"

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

// Adam7 interlacing sends the picture in seven passes of smaller pictures, which
// a decoder holds whole until the last one.
inline std::string bombPNG(std::uint32_t width, std::uint32_t height, bool interlaced = false) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
    header += std::string("\x01\x00\x00\x00", 4);  // 1 bit, grey, deflate, no filter
    header += static_cast<char>(interlaced ? 1 : 0);
    appendPNGChunk(png, "IHDR", header);

    // Each pass: its first column and row, and its steps across and down.
    struct Pass {
        std::uint32_t x, y, dx, dy;
    };
    const std::vector<Pass> passes = interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    DeflateStream rows;
    for (const auto& pass : passes) {
        const std::uint32_t w = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
        const std::uint32_t h = height > pass.y ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
        if (w == 0 || h == 0) continue;  // an empty pass sends no rows
        const std::vector<Bytef> row(1 + (w + 7) / 8, 0);
        for (std::uint32_t y = 0; y < h; ++y) rows.feed(row.data(), row.size());
    }
    appendPNGChunk(png, "IDAT", rows.finish());
    appendPNGChunk(png, "IEND", "");
    return png;
}

// A JPEG as libjpeg writes it: width x height in the colour space (1, 3 or
// 4 components a pixel; CMYK with Adobe's marker), each row filled by `fill`.
inline std::string writtenJPEG(std::uint32_t width, std::uint32_t height, J_COLOR_SPACE space, bool progressive,
                               const std::function<void(std::uint32_t y, JSAMPLE* row)>& fill) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t{width} * static_cast<std::size_t>(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(cinfo.next_scanline, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string jpeg(reinterpret_cast<const char*>(buffer), length);
    std::free(buffer);
    return jpeg;
}

// A progressive JPEG of one grey: some 200 KB for 8192 x 4096, whose decoder
// keeps every coefficient of the picture until its last scan.
inline std::string progressiveJPEG(std::uint32_t width, std::uint32_t height) {
    return writtenJPEG(width, height, JCS_RGB, true,
                       [width](std::uint32_t, JSAMPLE* row) { std::fill(row, row + std::size_t{width} * 3, 0x60); });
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
