#pragma once
// Bytes packed with deflate as they are fed: a zlib stream (a PNG's picture
// data) or a gzip one (an answer sent with "Content-Encoding: gzip").
#include <zlib.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

class DeflateStream {
public:
    enum class Wrapping { Zlib, Gzip };

    explicit DeflateStream(Wrapping wrapping = Wrapping::Zlib) {
        // 16 + the largest window: a gzip header and trailer around the deflate stream.
        deflateInit2(&_z, Z_BEST_COMPRESSION, Z_DEFLATED, wrapping == Wrapping::Gzip ? 16 + MAX_WBITS : MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY);
    }
    ~DeflateStream() { deflateEnd(&_z); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    void feed(const void* data, std::size_t size, int flush = Z_NO_FLUSH) {
        _z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        _z.avail_in = static_cast<uInt>(size);
        do {
            _z.next_out = _out.data();
            _z.avail_out = static_cast<uInt>(_out.size());
            deflate(&_z, flush);
            _packed.append(reinterpret_cast<const char*>(_out.data()), _out.size() - _z.avail_out);
        } while (_z.avail_out == 0);
    }
    // Ends the stream: everything fed, packed.
    std::string finish() {
        feed(nullptr, 0, Z_FINISH);
        return std::move(_packed);
    }

private:
    z_stream _z{};
    std::vector<Bytef> _out = std::vector<Bytef>(1 << 16);
    std::string _packed;
};

}  // namespace fixtures
