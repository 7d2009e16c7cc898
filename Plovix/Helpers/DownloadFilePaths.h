#pragma once
// Where downloads live: the folder "Artworks" in the library folder, one
// complete file per language version named by the MD5 of "<type>_<language
// id>" with ".mp4", and its partial file with ".download" added. The name
// is made of numbers only, whatever the server sent.
#include <cstdint>
#include <string>

#include "Models/ArtworkType.h"

std::string downloadsFolderPath();
// "<folder>/<md5>.mp4"
std::string downloadFilePath(ArtworkType type, std::int64_t languageId);
// "<folder>/<md5>.mp4.download"
std::string downloadTemporaryFilePath(ArtworkType type, std::int64_t languageId);
