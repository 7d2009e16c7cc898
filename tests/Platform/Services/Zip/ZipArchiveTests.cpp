/*
 * Checks the zip extractor on archives written by fixtures and by the system zip command: plain
 * extraction, refusal of entries whose names or links point outside the target, unpacked-size
 * limits, damaged or foreign files, and overwriting at a link. Every test writes `a.zip` in the
 * sandbox and extracts into `work/tmp` through `extract`. That helper opens the archive, extracts,
 * closes, and returns lastError, checking on the way that the returned bool agrees with the error
 * and that the handle is closed. Several tests require a refused archive to leave no file at all,
 * so every check must finish before the first write.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Services/Zip/ZipArchive.h"
#include "Support/CatalogueFixtures.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"

namespace fs = std::filesystem;
using fixtures::directoryEntry;
using fixtures::fileEntry;
using fixtures::symlinkEntry;
using fixtures::ZipEntry;

namespace {

// Every path under a folder, relative to it.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    // An absent folder lists as empty, so a refused extraction that never created the target still
    // compares equal to {}.
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(e.path(), folder));
    // Sorted so comparisons do not depend on directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

class ZipArchiveTest : public PlovixTest {
protected:
    std::string archive() const { return sandbox() + "/a.zip"; }
    // Two levels below `work`, so listing `work` also shows any parent folder created before a
    // refusal.
    std::string target() const { return sandbox() + "/work/tmp"; }

    void makeZip(const std::vector<ZipEntry>& entries) {
        std::string error;
        ASSERT_TRUE(fixtures::writeZip(archive(), entries, &error)) << error;
    }

    // Opens, extracts, closes; the extraction's error.
    ZipArchiveError extract(bool overwrite = true) {
        ZipArchive zip;
        // A failed open returns its error without extracting or closing.
        if (!zip.UnzipOpenFile(archive())) return zip.lastError();
        bool ok = zip.UnzipFileTo(target(), overwrite);
        EXPECT_TRUE(zip.UnzipCloseFile());
        EXPECT_FALSE(zip.isOpen());
        EXPECT_EQ(ok, zip.lastError() == ZipArchiveError::None);
        return zip.lastError();
    }

    // Runs the system's zip in `folder` with the given arguments.
    void systemZip(const std::string& folder, const std::string& arguments) {
        // Zipping "." from inside the folder keeps entry names relative; all output is discarded
        // and only the exit status counts.
        std::string command = "cd '" + folder + "' && zip -q " + arguments + " '" + archive() + "' . >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(ZipArchiveTest, ExtractsFilesAndFoldersWithTheirPaths) {
    // Covers a folder entry, a file whose `inner` folder has no entry of its own, a plain text
    // file and an empty one.
    makeZip({fileEntry("cats.json", "{\"1\":\"Drama\"}"), directoryEntry("data"),
             fileEntry("data/inner/movies_lite.json", "[]"), fileEntry("stored.txt", "plain"),
             fileEntry("empty.json", "")});
    EXPECT_EQ(extract(), ZipArchiveError::None);
    EXPECT_EQ(readFile(target() + "/cats.json"), "{\"1\":\"Drama\"}");
    EXPECT_EQ(readFile(target() + "/data/inner/movies_lite.json"), "[]");
    EXPECT_EQ(readFile(target() + "/stored.txt"), "plain");
    EXPECT_TRUE(fs::is_regular_file(target() + "/empty.json"));
    EXPECT_EQ(fs::file_size(target() + "/empty.json"), 0u);
}

TEST_F(ZipArchiveTest, UnsafeEntriesRefuseTheWholeArchiveAndWriteNothing) {
    struct Case {
        const char* what;
        ZipEntry entry;
    };
    const std::vector<Case> cases = {
        {"parent", fileEntry("../evil", "x")},
        {"deep parent", fileEntry("a/../../evil", "x")},
        {"parent folder", directoryEntry("../outside")},
        {"absolute", fileEntry(sandbox() + "/work/abs", "x")},
        {"root", fileEntry("/evil", "x")},
        {"symlink", symlinkEntry("link", "../../")},
        {"symlink to file", symlinkEntry("cats.json", "/etc/passwd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty `work`, so its listing reflects this case alone.
        fs::remove_all(sandbox() + "/work");
        // The good entry comes first: nothing at all may be written.
        makeZip({fileEntry("good.json", "{}"), c.entry});
        EXPECT_EQ(extract(), ZipArchiveError::UnsafeEntry);
        EXPECT_EQ(listing(target()), std::vector<std::string>{});
        EXPECT_EQ(listing(sandbox() + "/work"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(sandbox() + "/evil"));
    }
}

TEST_F(ZipArchiveTest, LimitsOnUnpackedSizesRefuseArchivesThatUnpackTooFar) {
    constexpr std::uint64_t kFileLimit = 64 * 1024;
    constexpr std::uint64_t kTotalLimit = 100 * 1024;
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        ZipArchiveError error;
    };
    // 10 MiB of spaces packs down to a few kilobytes but unpacks far past both limits.
    const std::string blanks(10 * 1024 * 1024, ' ');  // a few kilobytes packed
    const std::vector<Case> cases = {
        {"files at the limits",
         {fileEntry("a.json", std::string(kFileLimit, 'a')),
          fileEntry("b.json", std::string(kTotalLimit - kFileLimit, 'b'))},
         ZipArchiveError::None},
        {"one file a byte over", {fileEntry("a.json", std::string(kFileLimit + 1, 'a'))}, ZipArchiveError::TooLarge},
        {"the whole a byte over",
         {fileEntry("a.json", std::string(kFileLimit, 'a')),
          fileEntry("b.json", std::string(kTotalLimit - kFileLimit + 1, 'b'))},
         ZipArchiveError::TooLarge},
        {"a bomb of blanks",
         {fileEntry("cats.json", "{}"), fileEntry("movies_lite.json", blanks)},
         ZipArchiveError::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sandbox() + "/work");
        makeZip(c.entries);
        ZipArchive zip;
        zip.setMaximumFileSize(kFileLimit);
        zip.setMaximumTotalSize(kTotalLimit);
        ASSERT_TRUE(zip.UnzipOpenFile(archive()));
        EXPECT_EQ(zip.UnzipFileTo(target(), true), c.error == ZipArchiveError::None);
        EXPECT_EQ(zip.lastError(), c.error);
        // The declared sizes are checked first: nothing is written.
        if (c.error != ZipArchiveError::None) {
            EXPECT_EQ(listing(sandbox() + "/work"), std::vector<std::string>{});
        }
    }

    // An archive declaring less than it holds never writes more than it declared.
    std::string error;
    auto bytes = fixtures::zipBytes({fileEntry("small.json", "[]"), fileEntry("movies_lite.json", blanks)}, &error);
    ASSERT_TRUE(bytes) << error;
    // Declares 1000 bytes, under the 64 KiB limit, so the declared-size check passes and only the
    // bytes actually written can stop the 10 MiB entry.
    auto lying = fixtures::withDeclaredSize(*bytes, "movies_lite.json", 1000);
    ASSERT_TRUE(lying);
    writeFile(archive(), *lying);
    ZipArchive zip;
    zip.setMaximumFileSize(kFileLimit);
    ASSERT_TRUE(zip.UnzipOpenFile(archive()));
    EXPECT_FALSE(zip.UnzipFileTo(target(), true));
    EXPECT_NE(zip.lastError(), ZipArchiveError::None);
    EXPECT_FALSE(fs::exists(target() + "/movies_lite.json"));
}

TEST_F(ZipArchiveTest, EntryNamesAreCheckedByComponent) {
    const std::vector<std::pair<std::string, bool>> names = {
        {"cats.json", true},   {"a/b/c.json", true}, {"dir/", true},      {"..data", true}, {"a..b/c", true},
        {"./cats.json", true}, {"", false},          {"..", false},       {"../x", false},  {"a/../b", false},
        {"a/..", false},       {"/x", false},        {"a/../../x", false}};
    // Only a whole ".." component is refused, so "..data" and "a..b" pass; "./" passes, while
    // empty names and a leading slash fail.
    for (const auto& [name, safe] : names) EXPECT_EQ(ZipArchive::isSafeEntryName(name), safe) << name;
}

TEST_F(ZipArchiveTest, DamagedOrForeignFilesFailAndTheHandleCloses) {
    // Not there at all, not a zip, cut short.
    {
        ZipArchive zip;
        EXPECT_FALSE(zip.UnzipOpenFile(sandbox() + "/missing.zip"));
        EXPECT_EQ(zip.lastError(), ZipArchiveError::CannotOpen);
        // With no open archive, extraction fails with NotOpen rather than repeating the open
        // error.
        EXPECT_FALSE(zip.UnzipFileTo(target(), true));
        EXPECT_EQ(zip.lastError(), ZipArchiveError::NotOpen);
    }
    writeFile(archive(), "this is not a zip archive at all");
    EXPECT_EQ(extract(), ZipArchiveError::CannotOpen);

    makeZip({fileEntry("cats.json", std::string(5000, 'a')), fileEntry("tv_lite.json", std::string(5000, 'b'))});
    // Cutting a zip in half removes the central directory at its end, so it fails to open.
    ASSERT_TRUE(fixtures::truncateFile(archive(), fs::file_size(archive()) / 2));
    EXPECT_EQ(extract(), ZipArchiveError::CannotOpen);

    // A stored entry with one byte changed fails its checksum; the partial
    // file is not left behind.
    ZipEntry stored = fileEntry("cats.json", std::string(4000, 'c'));
    // Stored uncompressed, so the 'c' run appears literally in the file and one byte of it can be
    // changed.
    stored.compressed = false;
    makeZip({stored});
    std::string bytes = readFile(archive());
    auto at = bytes.find(std::string(100, 'c'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 50] = 'd';
    writeFile(archive(), bytes);
    // The checksum mismatch gives Damaged, and the partly written file is removed.
    EXPECT_EQ(extract(), ZipArchiveError::Damaged);
    EXPECT_FALSE(fs::exists(target() + "/cats.json"));
}

TEST_F(ZipArchiveTest, OverwriteReplacesFilesAndNeverFollowsALinkAtTheTarget) {
    makeZip({fileEntry("cats.json", "new"), fileEntry("tv_lite.json", "new tv")});
    writeFile(target() + "/cats.json", "old");
    writeFile(sandbox() + "/outside.txt", "precious");
    fs::create_symlink(sandbox() + "/outside.txt", target() + "/tv_lite.json");

    // Without overwrite, an existing file keeps its content and the extraction still succeeds.
    EXPECT_EQ(extract(false), ZipArchiveError::None);
    EXPECT_EQ(readFile(target() + "/cats.json"), "old");

    EXPECT_EQ(extract(true), ZipArchiveError::None);
    EXPECT_EQ(readFile(target() + "/cats.json"), "new");
    // The link at the target is replaced by a regular file, and the file it pointed to keeps its
    // content.
    EXPECT_FALSE(fs::is_symlink(target() + "/tv_lite.json"));
    EXPECT_EQ(readFile(target() + "/tv_lite.json"), "new tv");
    EXPECT_EQ(readFile(sandbox() + "/outside.txt"), "precious");
}

TEST_F(ZipArchiveTest, ArchivesOfTheSystemZipCommand) {
    const std::string source = sandbox() + "/source";
    writeFile(source + "/cats.json", "{\"1\":\"Drama\"}");
    writeFile(source + "/sub/movies_lite.json", "[1,2,3]");
    systemZip(source, "-r");
    EXPECT_EQ(extract(), ZipArchiveError::None);
    EXPECT_EQ(readFile(target() + "/cats.json"), "{\"1\":\"Drama\"}");
    EXPECT_EQ(readFile(target() + "/sub/movies_lite.json"), "[1,2,3]");

    // A link stored as a link is refused.
    fs::remove(archive());
    fs::remove_all(sandbox() + "/work");
    fs::create_symlink("/etc", source + "/etc");
    // --symlinks stores the link as a link rather than the folder it names; that entry refuses the
    // archive and leaves the target empty.
    systemZip(source, "-r --symlinks");
    EXPECT_EQ(extract(), ZipArchiveError::UnsafeEntry);
    EXPECT_EQ(listing(target()), std::vector<std::string>{});
}

}  // namespace
