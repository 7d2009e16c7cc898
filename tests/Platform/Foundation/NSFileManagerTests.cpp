/*
 * Exercises the file manager inside a temporary sandbox that belongs to each test. SetUp points
 * the process-wide sandbox root at the fixture's TemporaryFolder, and every test builds its paths
 * beneath it with at(). The manager is one shared instance, and its free-space function and
 * extended-attribute switch are static settings. TearDown therefore resets both, so one test's
 * changes cannot reach the next. The tests cover the standard folder layout, byte-exact reads and
 * writes, folder creation, copy, move and remove with their NSError codes, free-space lookups, the
 * backup-exclusion mark in both storage modes, and the free path-component helpers.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Support/PlovixTest.h"

namespace {

class NSFileManagerTest : public ::testing::Test {
protected:
    // The root must be set before any test asks for a standard folder path. The first test shows
    // that this call also creates those folders.
    void SetUp() override { NSFileManager::setSandboxRoot(_root.path()); }
    // Both settings are static on NSFileManager, so a change made in one test would leak into
    // later tests. Passing nullptr restores the built-in free-space lookup, as the free-space test
    // confirms.
    void TearDown() override {
        NSFileManager::setFreeSpaceFunction(nullptr);
        NSFileManager::setUsesExtendedAttributes(true);
    }

    // Plain concatenation with one slash. The first test compares the manager's own folder paths
    // to these strings by exact equality.
    std::string at(const std::string& relative) const { return _root.path() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const {
        // ASSERT_TRUE inside a void helper returns only from the helper. A failed write marks the
        // test failed, but the caller keeps running.
        ASSERT_TRUE(fm.writeAtomically(at(relative), bytes));
    }
    // Checks the shape every reported failure must have: the Cocoa domain, the expected code and a
    // non-empty localized description. The ASSERTs stop the helper before it dereferences an empty
    // optional or reads a missing key.
    static void expectError(const std::optional<NSError>& error, long code) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, NSCocoaErrorDomain);
        EXPECT_EQ(error->code, code);
        ASSERT_TRUE(error->userInfo.contains(NSLocalizedDescriptionKey));
        EXPECT_FALSE(error->userInfo[NSLocalizedDescriptionKey].get<std::string>().empty());
    }

    // Reference to the process-wide manager, shared by every fixture instance, so only its static
    // settings need resetting.
    NSFileManager& fm = NSFileManager::defaultManager();
    // Each test gets its own folder, and SetUp installs it as the sandbox root.
    TemporaryFolder _root;
};

TEST_F(NSFileManagerTest, SandboxRootCreatesTheStandardFolders) {
    EXPECT_EQ(NSFileManager::sandboxRoot(), _root.path());
    EXPECT_EQ(fm.documentsPath(), at("Documents"));
    EXPECT_EQ(fm.libraryPath(), at("Library"));
    EXPECT_EQ(fm.cachesPath(), at("Library/Caches"));
    EXPECT_EQ(fm.preferencesPath(), at("Library/Preferences"));
    EXPECT_EQ(fm.applicationSupportPath(), at("Library/Application Support"));
    EXPECT_EQ(fm.tmpPath(), at("tmp"));
    // Each standard folder must exist as a directory, not just be named. The path is streamed on
    // failure to show which folder failed.
    for (const auto& folder : {fm.documentsPath(), fm.libraryPath(), fm.cachesPath(), fm.preferencesPath(),
                               fm.applicationSupportPath(), fm.tmpPath()}) {
        bool isDirectory = false;
        EXPECT_TRUE(fm.fileExistsAtPath(folder, &isDirectory)) << folder;
        EXPECT_TRUE(isDirectory) << folder;
    }
}

TEST_F(NSFileManagerTest, DefaultSandboxRootFollowsTheDataFolder) {
    // The environment is process-wide. The old value is copied into a string before setenv,
    // because a pointer from getenv can be invalidated by later changes to the environment.
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    // With XDG_DATA_HOME set, the root is that folder plus "/plovix".
    EXPECT_EQ(NSFileManager::defaultSandboxRoot(), "/data/home/plovix");
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Without XDG_DATA_HOME the fallback is HOME/.local/share/plovix. The check is skipped when
    // HOME is unset or empty, where the test expects nothing.
    if (home && *home) {
        EXPECT_EQ(NSFileManager::defaultSandboxRoot(), std::string(home) + "/.local/share/plovix");
    }
    // A failed EXPECT does not return, so this restore always runs. If the variable was unset
    // before the test, it stays unset from the unsetenv above.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST_F(NSFileManagerTest, WritesReadsAndSizesFiles) {
    // The length constructor keeps the embedded zero byte, giving 6 + 1 + 4 = 11 bytes; a plain C
    // string would stop after "binary".
    const std::string bytes("binary\0data", 11);
    write("Documents/file.bin", bytes);
    EXPECT_EQ(fm.contentsAtPath(at("Documents/file.bin")), bytes);
    EXPECT_EQ(fm.fileSizeAtPath(at("Documents/file.bin")), 11u);
    // Starts as true, so the false reading below proves the call wrote the flag.
    bool isDirectory = true;
    EXPECT_TRUE(fm.fileExistsAtPath(at("Documents/file.bin"), &isDirectory));
    EXPECT_FALSE(isDirectory);

    write("Documents/file.bin", "new");  // replaces
    EXPECT_EQ(fm.contentsAtPath(at("Documents/file.bin")), "new");
    // The listing holds only the file, so replacing it left no extra entry behind.
    EXPECT_EQ(fm.contentsOfDirectoryAtPath(at("Documents")), std::vector<std::string>{"file.bin"});

    EXPECT_FALSE(fm.contentsAtPath(at("Documents/missing")));
    EXPECT_FALSE(fm.contentsAtPath(at("Documents")));  // a folder has no contents
    EXPECT_FALSE(fm.fileSizeAtPath(at("Documents/missing")));
    // isDirectory was already false; here only the return value is checked.
    EXPECT_FALSE(fm.fileExistsAtPath(at("Documents/missing"), &isDirectory));
    // Writing does not create missing parent folders, and the failed write leaves no folder
    // behind.
    EXPECT_FALSE(fm.writeAtomically(at("NoSuchFolder/file"), "x"));
    EXPECT_FALSE(fm.fileExistsAtPath(at("NoSuchFolder")));
}

TEST_F(NSFileManagerTest, CreatesFoldersAndReportsWhyNot) {
    std::optional<NSError> error;
    // Without intermediate creation, a missing parent fails with code 4, and the description
    // includes the system's text for a missing entry.
    EXPECT_FALSE(fm.createDirectoryAtPath(at("a/b/c"), false, &error));
    expectError(error, 4);
    EXPECT_NE(error->userInfo[NSLocalizedDescriptionKey].get<std::string>().find("No such file or directory"),
              std::string::npos);

    // Cleared first, so the EXPECT_FALSE that follows proves a success writes no error.
    error.reset();
    EXPECT_TRUE(fm.createDirectoryAtPath(at("a/b/c"), true, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(fm.createDirectoryAtPath(at("a/b/c"), true, &error));  // already there is fine
    // An existing folder with intermediate creation off is an error, code 516.
    EXPECT_FALSE(fm.createDirectoryAtPath(at("a/b/c"), false, &error));
    expectError(error, 516);

    write("a/file", "x");
    error.reset();
    // A file in the way fails even with intermediate creation on. Only the presence of an error is
    // checked, not its code.
    EXPECT_FALSE(fm.createDirectoryAtPath(at("a/file"), true, &error));
    EXPECT_TRUE(error.has_value());
}

TEST_F(NSFileManagerTest, RemovesMovesAndCopies) {
    // The return value is ignored here; the writes that follow assert instead.
    fm.createDirectoryAtPath(at("src/inner"), true);
    write("src/inner/one", "1");
    write("src/two", "22");
    write("taken", "keep me");

    std::optional<NSError> error;
    // Copying a folder copies its whole tree, as the nested file read below shows.
    EXPECT_TRUE(fm.copyItemAtPath(at("src"), at("copy"), &error));
    EXPECT_EQ(fm.contentsAtPath(at("copy/inner/one")), "1");
    // The listing is compared as an ordered vector, so the test relies on the names coming back in
    // this order.
    EXPECT_EQ(fm.contentsOfDirectoryAtPath(at("copy")), (std::vector<std::string>{"inner", "two"}));

    // Neither copy nor move overwrites an existing destination. Both fail with 516, and the next
    // two checks show that source and destination are untouched.
    EXPECT_FALSE(fm.copyItemAtPath(at("src/two"), at("taken"), &error));
    expectError(error, 516);
    EXPECT_FALSE(fm.moveItemAtPath(at("src/two"), at("taken"), &error));
    expectError(error, 516);
    EXPECT_EQ(fm.contentsAtPath(at("taken")), "keep me");
    EXPECT_EQ(fm.contentsAtPath(at("src/two")), "22");

    // A folder moves as a whole, and the source path is gone afterwards.
    EXPECT_TRUE(fm.moveItemAtPath(at("src"), at("moved"), &error));
    EXPECT_FALSE(fm.fileExistsAtPath(at("src")));
    EXPECT_EQ(fm.contentsAtPath(at("moved/inner/one")), "1");

    EXPECT_TRUE(fm.removeItemAtPath(at("moved"), &error));
    EXPECT_FALSE(fm.fileExistsAtPath(at("moved")));

    // The unary plus turns each captureless lambda into a plain function pointer. The braced list
    // then has one element type, so the loop variable can be deduced.
    for (auto op :
         {+[](NSFileManager&m, const std::string&p, std::optional<NSError>*e) { return m.removeItemAtPath(p, e); },
          +[](NSFileManager&m, const std::string&p, std::optional<NSError>*e) {
              // The destination is the source plus ".to". The source never exists, so the failure
              // must come from the missing source.
              return m.moveItemAtPath(p, p + ".to", e);
          },
          +[](NSFileManager&m, const std::string&p, std::optional<NSError>*e) {
              return m.copyItemAtPath(p, p + ".to", e);
          }}) {
        // error is reset each round, so an error left from an earlier operation cannot satisfy the
        // check.
        error.reset();
        EXPECT_FALSE(op(fm, at("missing"), &error));
        expectError(error, 4);
    }

    error.reset();
    // Listing a missing folder returns an empty vector and reports code 260, not the 4 the other
    // operations give.
    EXPECT_TRUE(fm.contentsOfDirectoryAtPath(at("missing"), &error).empty());
    expectError(error, 260);
}

TEST_F(NSFileManagerTest, WriteAtomicallyLeavesOnlyTheFile) {
    // Five writes of 0, 1000, 2000, 3000 and 4000 bytes. The file ends at 4000 bytes, and the
    // listing must still hold only out.json.
    for (int i = 0; i < 5; ++i) write("tmp/out.json", std::string(1000 * i, 'x'));
    EXPECT_EQ(fm.contentsOfDirectoryAtPath(fm.tmpPath()), std::vector<std::string>{"out.json"});
    EXPECT_EQ(fm.fileSizeAtPath(at("tmp/out.json")), 4000u);
}

TEST_F(NSFileManagerTest, FreeSpaceComesFromTheReplaceableFunction) {
    // With no replacement installed, the real filesystem answer is used, and it must be positive
    // for an existing folder.
    auto real = fm.freeSpaceForPath(_root.path());
    ASSERT_TRUE(real.has_value());
    EXPECT_GT(*real, 0u);
    // A missing path yields no value, rather than zero.
    EXPECT_FALSE(fm.freeSpaceForPath(at("missing/folder")));

    std::string asked;
    // The replacement receives the path unchanged, and its answer is passed straight to the
    // caller. asked records what it was given.
    NSFileManager::setFreeSpaceFunction([&asked](const std::string& path) -> std::optional<std::uint64_t> {
        asked = path;
        return 1234;
    });
    EXPECT_EQ(fm.freeSpaceForPath(fm.libraryPath()), 1234u);
    EXPECT_EQ(asked, fm.libraryPath());

    // An empty optional from the replacement also reaches the caller as no value.
    NSFileManager::setFreeSpaceFunction([](const std::string&) { return std::optional<std::uint64_t>(); });
    EXPECT_FALSE(fm.freeSpaceForPath(fm.libraryPath()));

    // nullptr restores the real lookup. TearDown does the same in case the test stops early.
    NSFileManager::setFreeSpaceFunction(nullptr);
    EXPECT_TRUE(fm.freeSpaceForPath(_root.path()).has_value());
}

// Runs the backup tests once for each storage mode, chosen by the bool parameter.
class BackupMarkTest : public NSFileManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BackupMarkTest, TrueOnlyWhenTheMarkWasSet) {
    // Set before any file is written or marked, so the whole test uses one mode. TearDown switches
    // back to true.
    NSFileManager::setUsesExtendedAttributes(GetParam());
    write("Library/video.mp4", "v");
    write("Library/other.mp4", "o");

    std::optional<NSError> error;
    EXPECT_FALSE(fm.isExcludedFromBackup(at("Library/video.mp4")));
    EXPECT_TRUE(fm.setExcludedFromBackup(at("Library/video.mp4"), &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(fm.isExcludedFromBackup(at("Library/video.mp4")));
    EXPECT_FALSE(fm.isExcludedFromBackup(at("Library/other.mp4")));

    // The mark travels with the file.
    ASSERT_TRUE(fm.moveItemAtPath(at("Library/video.mp4"), at("Library/moved.mp4")));
    // In both modes, including the one named InProcess, the rename must carry the mark to the new
    // name.
    EXPECT_TRUE(fm.isExcludedFromBackup(at("Library/moved.mp4")));

    // A missing file cannot be marked.
    EXPECT_FALSE(fm.setExcludedFromBackup(at("Library/video.mp4"), &error));
    // video.mp4 no longer exists after the move, so marking it fails with code 4, like other
    // operations on a missing file.
    expectError(error, 4);
    EXPECT_FALSE(fm.isExcludedFromBackup(at("Library/video.mp4")));

    // A new file in the place of a removed one starts unmarked.
    ASSERT_TRUE(fm.removeItemAtPath(at("Library/moved.mp4")));
    // Removing the file drops its mark. A new file at the same path therefore starts unmarked,
    // which matters for any mode that records marks by path.
    EXPECT_FALSE(fm.isExcludedFromBackup(at("Library/moved.mp4")));
    write("Library/moved.mp4", "again");
    EXPECT_FALSE(fm.isExcludedFromBackup(at("Library/moved.mp4")));
}

// The name generator gives readable suffixes, ExtendedAttribute for true and InProcess for false,
// instead of numeric indexes.
INSTANTIATE_TEST_SUITE_P(Storage, BackupMarkTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ExtendedAttribute" : "InProcess"; });

TEST(NSPathComponents, JoinSplitAndTrim) {
    struct Case {
        std::string base, component, joined;
    };
    // Joining leaves one slash at the seam and drops the component's trailing slash, so "/a" +
    // "/b/" gives "/a/b". An empty base yields the component alone, and an empty component yields
    // the base unchanged.
    for (const auto& c : std::vector<Case>{{"/a", "b", "/a/b"},
                                           {"/a/", "b", "/a/b"},
                                           {"/a", "/b/", "/a/b"},
                                           {"", "b", "b"},
                                           {"/a", "", "/a"},
                                           {"/", "b", "/b"},
                                           {"a", "b/c.mp4", "a/b/c.mp4"}}) {
        EXPECT_EQ(NSStringByAppendingPathComponent(c.base, c.component), c.joined) << c.base << " + " << c.component;
    }
    struct Split {
        std::string path, last, deleting;
    };
    // A trailing slash is ignored before splitting, so "/a/b/" gives "b" and "/a". The root is its
    // own last component and its own parent, and a bare name has an empty parent.
    for (const auto& c : std::vector<Split>{{"/a/b/c.mp4", "c.mp4", "/a/b"},
                                            {"/a/b/", "b", "/a"},
                                            {"/a", "a", "/"},
                                            {"/", "/", "/"},
                                            {"name", "name", ""},
                                            {"", "", ""}}) {
        EXPECT_EQ(NSLastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(NSDeletingLastPathComponent(c.path), c.deleting) << c.path;
    }
}

}  // namespace
