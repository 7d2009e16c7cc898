#pragma once
// Where the fixture server offers the catalogue archive, and the archive's date.
inline constexpr const char* kArchiveRoute = "/data/data_en.zip";
inline constexpr const char* kLastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
