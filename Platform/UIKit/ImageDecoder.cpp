/*
 * Turns PNG and JPEG bytes into RGBA pixels, and RGBA back into either format. Decoding first
 * checks the header's size against the budget and the side limit. It then streams rows through
 * RowReducer, which averages them down to the size fittedImageSize picks; a JPEG is first shrunk
 * by DCT scaling, so fewer rows reach the reducer. Each format's read runs inside a function
 * holding the setjmp point, so a library error turns into false. Encoding hands packed RGBA to
 * stb_image_write, whose callback appends to a string.
 */
#include "ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

// libpng and libjpeg report errors by longjmp. Each function that sets the
// jump point holds no object with a destructor of its own: everything it
// fills lives in the caller's frame, which the jump never leaves.

namespace detail {
namespace {

// Inflated bytes of one ancillary chunk (iCCP, zTXt...) and how many are kept.
constexpr png_alloc_size_t kPNGChunkMemory = 4u << 20;
constexpr png_uint_32 kPNGChunkCount = 256;
// An interlaced PNG is decoded whole before it is reduced.
constexpr std::size_t kInterlacedMaxPixels = 16u << 20;
// libjpeg's working memory beyond its row buffers: the coefficients of a
// progressive picture (3 to 6 bytes a pixel).
constexpr long kJPEGWorkingMemory = 160L << 20;
// Scans of a progressive JPEG; real encoders write about ten.
constexpr int kJPEGMaxScans = 200;

// PNG is recognised by libpng's check of the 8-byte signature.
bool looksLikePNG(const std::string& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

// Only three bytes are checked here; libjpeg reads the real header later.
bool looksLikeJPEG(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// A zero side, or a side past kMaxImageSide, is refused before the area is compared. Under the
// default budget 8192 × 4096 passes exactly, while 8192 × 4097 fails.
bool withinBudget(ImageSize size, const DecodeBudget& budget) {
    if (size.width == 0 || size.height == 0 || size.width > kMaxImageSide || size.height > kMaxImageSide) return false;
    return size.width * size.height <= budget.maxPixels;
}

// Takes the source rows (RGBA, straight alpha) in order and averages each
// block of them that falls on one target pixel, weighted by alpha so that
// transparent pixels lend no colour.
class RowReducer {
public:
    // Source column x goes to target column x × tw / sw. For example, 5 columns onto 2 map to 0,
    // 0, 0, 1, 1, giving counts of 3 and 2. Equal sizes skip the tables, because addRow then
    // copies rows straight through.
    RowReducer(ImageSize source, ImageSize target) : _source(source), _target(target) {
        _image.width = target.width;
        _image.height = target.height;
        _image.pixels.resize(target.width * target.height * 4);
        if (source == target) return;
        _columns.resize(source.width);
        _columnCount.assign(target.width, 0);
        for (std::size_t x = 0; x < source.width; ++x) {
            _columns[x] = x * target.width / source.width;
            ++_columnCount[_columns[x]];
        }
        _sums.assign(target.width * 4, 0);
    }

    // Rows beyond the source height are dropped.
    void addRow(const std::uint8_t* rgba) {
        if (_row >= _source.height) return;
        if (_source == _target) {
            std::memcpy(_image.pixels.data() + _row * _source.width * 4, rgba, _source.width * 4);
            ++_row;
            return;
        }
        // Source row y lands in target row y × th / sh, and the block is flushed when the next row
        // lands elsewhere or the source ends. With 4 rows onto 3, rows map to 0, 0, 1, 2, so
        // blocks of 2, 1 and 1 rows are flushed.
        const std::size_t outRow = _row * _target.height / _source.height;
        for (std::size_t x = 0; x < _source.width; ++x) {
            const std::uint8_t* p = rgba + x * 4;
            std::uint64_t* s = _sums.data() + _columns[x] * 4;
            // Colour is summed times alpha, so a transparent pixel adds nothing to the colour but
            // still counts towards the alpha average.
            const std::uint64_t a = p[3];
            s[0] += p[0] * a;
            s[1] += p[1] * a;
            s[2] += p[2] * a;
            s[3] += a;
        }
        ++_rowsInBlock;
        ++_row;
        if (_row == _source.height || _row * _target.height / _source.height != outRow) flush(outRow);
    }

    bool complete() const { return _row == _source.height; }
    DecodedImage take() { return std::move(_image); }

private:
    // Colour is the alpha-weighted mean over the block and alpha is the plain mean, both rounded.
    // An opaque red pixel and a fully transparent one give red 255 and alpha (255 + 1) / 2 = 128.
    // The sums are then zeroed for the next block.
    void flush(std::size_t outRow) {
        std::uint8_t* out = _image.pixels.data() + outRow * _target.width * 4;
        for (std::size_t x = 0; x < _target.width; ++x) {
            std::uint64_t* s = _sums.data() + x * 4;
            const std::uint64_t n = _columnCount[x] * _rowsInBlock, a = s[3];
            std::uint8_t* o = out + x * 4;
            // A fully transparent block has no colour to average, so every channel becomes 0.
            if (a == 0 || n == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((s[c] + a / 2) / a);
                o[3] = static_cast<std::uint8_t>((a + n / 2) / n);
            }
            s[0] = s[1] = s[2] = s[3] = 0;
        }
        _rowsInBlock = 0;
    }

    ImageSize _source, _target;
    DecodedImage _image;
    std::vector<std::size_t> _columns;        // target column of each source column
    std::vector<std::uint64_t> _columnCount;  // source columns of each target column
    // Running sums per target column: colour times alpha for three channels, then alpha itself.
    std::vector<std::uint64_t> _sums;
    // Source rows summed since the last flush.
    std::uint64_t _rowsInBlock = 0;
    std::size_t _row = 0;
};

// ---- PNG ----------------------------------------------------------------------

struct PNGSource {
    // Borrowed bytes, which must outlive the decode; offset is how far libpng has read.
    const std::string& bytes;
    std::size_t offset = 0;
};

// A read past the end raises a libpng error, which reaches pngError and jumps back to readPNG
// instead of returning.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->offset) png_error(png, "truncated");
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
}

// The handler must not return, so it jumps to the point readPNG set; warnings are dropped.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PNGRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PNGRead() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PNGRead() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PNGRead(const PNGRead&) = delete;
    PNGRead& operator=(const PNGRead&) = delete;
};

// Lives in decodePNG's frame, so the reducer and row buffer outlive a jump out of readPNG and are
// destroyed normally.
struct PNGDecode {
    const DecodeBudget& budget;
    std::optional<RowReducer> reducer;
    std::vector<std::uint8_t> rows;
    bool hasAlpha = false;
};

// The limits are set before any header is read, so libpng itself refuses an oversized file.
void limitPNG(png_structp png) {
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_cache_max(png, kPNGChunkCount);
    png_set_chunk_malloc_max(png, kPNGChunkMemory);
}

bool readPNG(png_structp png, png_infop info, PNGDecode& d) {
    // A libpng error in any call below lands here with a nonzero value and returns false.
    if (setjmp(png_jmpbuf(png))) return false;
    limitPNG(png);
    png_read_info(png, info);
    const ImageSize size{png_get_image_width(png, info), png_get_image_height(png, info)};
    if (!withinBudget(size, d.budget)) return false;
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (interlaced && size.width * size.height > kInterlacedMaxPixels) return false;
    // Alpha is judged before the transforms, because the filler added below gives every picture
    // four channels.
    d.hasAlpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // These transforms bring every colour type to 8-bit RGBA: palette, low bit depths and tRNS are
    // expanded, 16-bit samples are cut to 8, grey is copied to RGB, and opaque alpha is added
    // where there is none. The row-bytes check below confirms 4 bytes a pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size.width * 4) return false;
    d.reducer.emplace(size, fittedImageSize(size, d.budget));
    const std::size_t stride = size.width * 4;
    // An interlaced picture is read whole, each pass reading every row again into the same buffer,
    // which is why kInterlacedMaxPixels caps it. A plain one streams through a single row buffer.
    if (passes > 1) {
        d.rows.assign(stride * size.height, 0);
        for (int pass = 0; pass < passes; ++pass)
            for (std::size_t y = 0; y < size.height; ++y) png_read_row(png, d.rows.data() + y * stride, nullptr);
        for (std::size_t y = 0; y < size.height; ++y) d.reducer->addRow(d.rows.data() + y * stride);
    } else {
        d.rows.resize(stride);
        for (std::size_t y = 0; y < size.height; ++y) {
            png_read_row(png, d.rows.data(), nullptr);
            d.reducer->addRow(d.rows.data());
        }
    }
    return true;
}

std::optional<DecodedImage> decodePNG(const std::string& bytes, const DecodeBudget& budget) {
    PNGRead read;
    if (!read.info) return std::nullopt;
    PNGSource source{bytes};
    png_set_read_fn(read.png, &source, pngRead);
    PNGDecode d{budget, std::nullopt, {}, false};
    // A reducer missing rows means the read stopped early, so nothing is returned.
    if (!readPNG(read.png, read.info, d) || !d.reducer || !d.reducer->complete()) return std::nullopt;
    auto image = d.reducer->take();
    image.hasAlpha = d.hasAlpha;
    return image;
}

// Reads the size straight from the bytes without libpng: an 8-byte signature, the chunk length,
// the type at 12, the width at 16 and the height at 20.
std::optional<ImageSize> peekPNG(const std::string& bytes) {
    // The signature, then IHDR: length, type, width, height (big-endian).
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        std::size_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    ImageSize size{be32(16), be32(20)};
    // Zero sides and values past 2^31 - 1, the most PNG allows, are refused.
    if (size.width == 0 || size.height == 0 || size.width > 0x7FFFFFFF || size.height > 0x7FFFFFFF) return std::nullopt;
    return size;
}

// ---- JPEG ---------------------------------------------------------------------

struct JPEGErrors {
    // The cast in jpegErrorExit relies on manager coming first, so its address is the struct's.
    jpeg_error_mgr manager;  // first: libjpeg hands back its address
    std::jmp_buf jump;
};

// libjpeg expects error_exit not to return; this one jumps to the setjmp that startJPEG or
// readJPEG set last.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JPEGErrors*>(cinfo->err)->jump, 1);
}
void jpegOutputMessage(j_common_ptr) {}

// libjpeg calls this while decoding; a file with more than kJPEGMaxScans scans is ended through
// the same jump as an error.
void jpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kJPEGMaxScans)
        jpegErrorExit(cinfo);
}

void setUpErrors(JPEGErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegOutputMessage;
}

struct JPEGRead {
    jpeg_decompress_struct cinfo{};
    JPEGErrors errors{};
    jpeg_progress_mgr progress{};
    // Set only once jpeg_create_decompress has run, so the destructor never destroys a
    // decompressor that was not created.
    bool created = false;
    JPEGRead() {
        setUpErrors(errors);
        cinfo.err = &errors.manager;
        progress.progress_monitor = jpegProgress;
    }
    ~JPEGRead() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    JPEGRead(const JPEGRead&) = delete;
    JPEGRead& operator=(const JPEGRead&) = delete;
};

struct JPEGDecode {
    const DecodeBudget& budget;
    std::optional<RowReducer> reducer;
    std::vector<std::uint8_t> row;
};

// Start: create the decompressor and read the header from the bytes.
bool startJPEG(JPEGRead& r, const std::string& bytes) {
    // A libjpeg error in creation or header reading jumps here and returns false.
    if (setjmp(r.errors.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    // The monitor is attached before the header is read, so scans are counted from the start.
    r.cinfo.progress = &r.progress;
    r.cinfo.mem->max_memory_to_use = kJPEGWorkingMemory;
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    // TRUE demands an image, so a file holding only tables is refused.
    return jpeg_read_header(&r.cinfo, TRUE) == JPEG_HEADER_OK;
}

// CMYK as Adobe writes it (inverted) or plain, to RGBA in place.
void cmykToRGBA(std::uint8_t* row, std::size_t width, bool inverted) {
    for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + x * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Each channel is the ink-free amount times the black-free amount, rounded. Plain c = 0
        // and k = 0 become 255 and 255, giving 255, which is white; inverted values are used as
        // they are.
        p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        p[3] = 255;
    }
}

bool readJPEG(JPEGRead& r, JPEGDecode& d) {
    // Any libjpeg error below lands here and returns false.
    if (setjmp(r.errors.jump)) return false;
    jpeg_decompress_struct& cinfo = r.cinfo;
    const ImageSize size{cinfo.image_width, cinfo.image_height};
    if (!withinBudget(size, d.budget)) return false;
    const ImageSize target = fittedImageSize(size, d.budget);
    // CMYK and YCCK are asked for as CMYK and converted below; everything else is asked for as
    // four-channel RGBA directly.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // The smallest DCT scale (n/8) that still covers the drawn size.
    cinfo.scale_denom = 8;
    // Going from 4000 × 3000 to 500 × 375, n = 1 already gives 500 × 375 and stops. If no smaller
    // n fits, n = 8 gives full size, which covers any target fittedImageSize returns.
    for (unsigned n = 1; n <= 8; ++n) {
        cinfo.scale_num = n;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= target.width && cinfo.output_height >= target.height) break;
    }
    jpeg_start_decompress(&cinfo);
    const ImageSize scaled{cinfo.output_width, cinfo.output_height};
    // Both output spaces chosen above have 4 components, so any other count is refused.
    if (cinfo.output_components != 4 || scaled.width == 0 || scaled.height == 0) return false;
    // RowReducer only averages down, so its target is held within the scaled size.
    d.reducer.emplace(scaled, ImageSize{std::min(target.width, scaled.width), std::min(target.height, scaled.height)});
    d.row.resize(scaled.width * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[] = {d.row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
        // libjpeg's marker flag from the header decides whether the values are inverted.
        if (cmyk) cmykToRGBA(d.row.data(), scaled.width, cinfo.saw_Adobe_marker);
        d.reducer->addRow(d.row.data());
    }
    return true;
}

std::optional<DecodedImage> decodeJPEG(const std::string& bytes, const DecodeBudget& budget) {
    JPEGRead read;
    if (!startJPEG(read, bytes)) return std::nullopt;
    JPEGDecode d{budget, std::nullopt, {}};
    // A reducer missing rows means decoding stopped early.
    if (!readJPEG(read, d) || !d.reducer || !d.reducer->complete()) return std::nullopt;
    return d.reducer->take();
}

// Only the header is read; no scanline is decoded.
std::optional<ImageSize> peekJPEG(const std::string& bytes) {
    JPEGRead read;
    if (!startJPEG(read, bytes)) return std::nullopt;
    ImageSize size{read.cinfo.image_width, read.cinfo.image_height};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

// ---- Encoders (stb_image_write: our own pixels, written as the bundle's pictures were) ----

void appendTo(void* context, void* data, int size) {
    // The stb_image_write callback appends each chunk of output to the string passed as context.
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Rows are packed at width × 4 bytes, so the buffer needs at least width × height × 4 of them.
bool encodable(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, std::size_t maxSide) {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && rgba.size() >= width * height * 4;
}

}  // namespace

// The scale is the smaller ratio among the sides that exceed their bound, so aspect is kept. For
// example, 4000 × 3000 with maxWidth 1000 and no height bound gives 0.25, which is 1000 × 750.
// Each rounded side is held between 1 and its original length, then within its bound.
ImageSize fittedImageSize(ImageSize size, const DecodeBudget& budget) {
    if (size.width == 0 || size.height == 0) return {};
    double scale = 1;
    if (budget.maxWidth > 0 && size.width > budget.maxWidth)
        scale = std::min(scale, static_cast<double>(budget.maxWidth) / static_cast<double>(size.width));
    if (budget.maxHeight > 0 && size.height > budget.maxHeight)
        scale = std::min(scale, static_cast<double>(budget.maxHeight) / static_cast<double>(size.height));
    if (scale >= 1) return size;
    auto side = [&](std::size_t length, std::size_t bound) {
        auto scaled = static_cast<std::size_t>(std::llround(static_cast<double>(length) * scale));
        scaled = std::clamp<std::size_t>(scaled, 1, length);
        return bound > 0 ? std::min(scaled, bound) : scaled;
    };
    return {side(size.width, budget.maxWidth), side(size.height, budget.maxHeight)};
}

// Only the signature picks the reader; anything else gives nothing.
std::optional<ImageSize> peekImageSize(const std::string& bytes) {
    if (looksLikePNG(bytes)) return peekPNG(bytes);
    if (looksLikeJPEG(bytes)) return peekJPEG(bytes);
    return std::nullopt;
}

std::optional<DecodedImage> decodeImage(const std::string& bytes, const DecodeBudget& budget) {
    if (looksLikePNG(bytes)) return decodePNG(bytes, budget);
    if (looksLikeJPEG(bytes)) return decodeJPEG(bytes, budget);
    return std::nullopt;
}

std::optional<std::string> encodePNG(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height) {
    if (!encodable(rgba, width, height, kMaxImageSide)) return std::nullopt;
    std::string out;
    if (!stbi_write_png_to_func(appendTo, &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                                static_cast<int>(width * 4)))
        return std::nullopt;
    return out;
}

std::optional<std::string> encodeJPEG(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height,
                                      double quality) {
    // The side limit is libjpeg's JPEG_MAX_DIMENSION rather than kMaxImageSide.
    if (!encodable(rgba, width, height, JPEG_MAX_DIMENSION)) return std::nullopt;
    std::string out;
    // Quality runs 0 to 1 and maps to stb's 1 to 100: 0.5 gives 50, and values out of range are
    // clamped.
    const int q = std::clamp(static_cast<int>(quality * 100), 1, 100);
    if (!stbi_write_jpg_to_func(appendTo, &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(), q))
        return std::nullopt;
    return out;
}

}  // namespace detail
