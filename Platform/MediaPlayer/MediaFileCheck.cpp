#include "MediaPlayer/MediaFileCheck.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

namespace detail {
namespace {

// Enough for every signature below, an ID3 tag's header and a second MPEG-TS packet.
constexpr std::size_t kHeadBytes = 4096;

bool startsWith(std::string_view bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && bytes.compare(at, prefix.size(), prefix) == 0;
}

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

// An MPEG audio frame header (layers I-III) or an ADTS (AAC) one.
std::optional<std::string> audioFrame(std::string_view bytes, std::size_t at) {
    if (byteAt(bytes, at) != 0xFF || (byteAt(bytes, at + 1) & 0xE0) != 0xE0) return std::nullopt;
    const unsigned layer = (byteAt(bytes, at + 1) >> 1) & 3;
    if (layer == 0) return (byteAt(bytes, at + 1) & 0xF6) == 0xF0 ? std::optional<std::string>("aac") : std::nullopt;
    return (byteAt(bytes, at + 2) & 0xF0) != 0xF0 ? std::optional<std::string>("mp3") : std::nullopt;
}

}  // namespace

std::optional<std::string> mediaContainerOfBytes(std::string_view b) {
    // ISO base media (MP4, M4V, M4A, 3GP, QuickTime): a box type at offset 4.
    for (std::string_view box : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
        if (startsWith(b, box, 4)) return "mov";
    if (startsWith(b, "\x1A\x45\xDF\xA3")) return "matroska";
    if (startsWith(b, "RIFF") && startsWith(b, "AVI ", 8)) return "avi";
    if (startsWith(b, "RIFF") && startsWith(b, "WAVE", 8)) return "wav";
    if (startsWith(b, "FLV\x01")) return "flv";
    if (startsWith(b, "OggS")) return "ogg";
    if (startsWith(b, "fLaC")) return "flac";
    if (startsWith(b, std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8))) return "asf";
    if (startsWith(b, std::string_view("\x00\x00\x01\xBA", 4))) return "mpeg";
    if (byteAt(b, 0) == 0x47 && byteAt(b, 188) == 0x47 && byteAt(b, 376) == 0x47) return "mpegts";
    if (startsWith(b, "ID3") && b.size() >= 10) {
        // The tag's size: four 7-bit bytes; the audio follows it.
        const std::size_t size = (std::size_t{byteAt(b, 6)} << 21) | (std::size_t{byteAt(b, 7)} << 14) |
                                 (std::size_t{byteAt(b, 8)} << 7) | byteAt(b, 9);
        if (10 + size >= b.size()) return "mp3";  // a long tag: the frames lie beyond what was read
        return audioFrame(b, 10 + size);
    }
    return audioFrame(b, 0);
}

std::optional<std::string> mediaContainerOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, kHeadBytes> head{};
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return mediaContainerOfBytes(std::string_view(head.data(), filled));
}

std::string localMediaFileOptions(const std::string& container) {
    return "demuxer=lavf,demuxer-lavf-format=" + container +
           ",access-references=no,autoload-files=no,ordered-chapters=no,load-unsafe-playlists=no";
}

}  // namespace detail
