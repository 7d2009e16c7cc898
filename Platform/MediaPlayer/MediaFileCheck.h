#pragma once
// What a local file holds, told from its first bytes. The player hands mpv
// audio and video containers only, each opened as the container it was found
// to be and unable to open a further file: never a playlist, an edit list, a
// concatenation list or any other file that names more files.
#include <optional>
#include <string>
#include <string_view>

namespace detail {

// ffmpeg's name of the file's container ("mov", "matroska"...); nothing for
// anything else, or a file that cannot be read.
std::optional<std::string> mediaContainerOfBytes(std::string_view head);
std::optional<std::string> mediaContainerOfFile(const std::string& path);

// mpv's per-file options (loadfile's fourth argument) for a local file of the
// container: that demuxer only, and no reference to another file followed.
std::string localMediaFileOptions(const std::string& container);

}  // namespace detail
