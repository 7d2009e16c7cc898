/*
 * Checks that a media container is named from a file's leading bytes and from nothing else. One
 * table feeds heads to detail::mediaContainerOfBytes. Recognised heads map to a container name.
 * Text playlists, edit lists, manifests, bare paths, a too-short stream, an unlisted RIFF form and
 * the empty string all map to nullopt. A fixture test then writes a real clip, expects its content
 * to be read as "mov" whatever its extension, and expects a missing path to give nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MediaPlayer/MediaFileCheck.h"
#include "Support/MovieTestSupport.h"
#include "Support/PlovixTest.h"

using detail::mediaContainerOfBytes;

TEST(MediaFileCheckTest, ContainersAreToldFromTheirFirstBytesAndEverythingElseIsNot) {
    using namespace std::string_literals;
    // Three copies of one byte at a 188-byte stride (187 zeros, then the byte). The truncated case
    // below keeps only 300 bytes, so the third copy at offset 376 is lost and no container is
    // reported.
    const std::string ts = "\x47"s + std::string(187, '\0') + "\x47"s + std::string(187, '\0') + "\x47"s;
    const std::string id3 = "ID3\x04\x00\x00\x00\x00\x00\x02xx"s + "\xFF\xFB\x90\x00"s;
    struct Case {
        std::string head;
        std::optional<std::string> container;
    };
    // Text heads that only name another file are expected to give nullopt, so such content is
    // never given a container.
    const Case cases[] = {
        {"\x00\x00\x00\x20"
         "ftypisom"s,
         "mov"},
        {"\x00\x00\x00\x08"
         "wide\x00\x00\x00\x10mdat"s,
         "mov"},
        {"\x1A\x45\xDF\xA3\x9F"s, "matroska"},
        {"RIFF\x10\x00\x00\x00"
         "AVI LIST"s,
         "avi"},
        {"RIFF\x10\x00\x00\x00"
         "WAVEfmt "s,
         "wav"},
        {"OggS\x00\x02"s, "ogg"},
        {"fLaC\x00"s, "flac"},
        {"FLV\x01\x05"s, "flv"},
        {"\x00\x00\x01\xBA\x44"s, "mpeg"},
        {ts, "mpegts"},
        {id3, "mp3"},
        {"\xFF\xF1\x50\x80"s, "aac"},
        {"#EXTM3U\n/elsewhere/movie.mp4\n", std::nullopt},
        {"# mpv EDL v0\n/elsewhere/movie.mp4,0,10\n", std::nullopt},
        {"ffconcat version 1.0\nfile '/elsewhere/movie.mp4'\n", std::nullopt},
        {"[playlist]\nFile1=/elsewhere/movie.mp4\n", std::nullopt},
        {"<?xml version=\"1.0\"?><MPD>", std::nullopt},
        {"/elsewhere/movie.mp4\n", std::nullopt},
        {ts.substr(0, 300), std::nullopt},
        {"RIFF\x10\x00\x00\x00"
         "CDXA"s,
         std::nullopt},
        {"", std::nullopt},
    };
    // On failure, the first 12 bytes of the head are printed to tell the cases apart.
    for (const auto& c : cases) EXPECT_EQ(mediaContainerOfBytes(c.head), c.container) << c.head.substr(0, 12);
}

class MediaFileCheckFileTest : public PlovixTest {};

TEST_F(MediaFileCheckFileTest, AMovieFileIsItsContainerAndAMissingFileNothing) {
    const auto clip = writeMovieClip("clip.mp4");
    ASSERT_FALSE(clip.empty());
    // The clip is named .mp4, but the expected answer is "mov", which comes from its bytes.
    EXPECT_EQ(detail::mediaContainerOfFile(clip), "mov");
    EXPECT_EQ(detail::mediaContainerOfFile(clip + ".gone"), std::nullopt);
    // The options built for a "mov" container must include access-references=no.
    EXPECT_NE(detail::localMediaFileOptions("mov").find("access-references=no"), std::string::npos);
}
