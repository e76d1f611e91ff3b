// The platform helpers on this system: names taken apart, links followed and
// files recognised however they are named.
#include "io/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace fs = std::filesystem;

TEST(Platform, NamesAreTakenApartAtTheirLastSeparator) {
    struct Case {
        std::string name, directory, base;
    };
    // The last slash splits the name, so "a/b/song.mid" gives "a/b" and "song.mid". Three edges
    // have rules of their own: no slash gives ".", a slash in first place stays as "/", and a
    // slash at the end leaves an empty base name.
    const std::vector<Case> cases = {
        {"song.mid", ".", "song.mid"},
        {"out/song.mid", "out", "song.mid"},
        {"a/b/song.mid", "a/b", "song.mid"},
        {"/song.mid", "/", "song.mid"},
        {"out/", "out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::directoryOf(c.name), c.directory);
        EXPECT_EQ(platform::baseNameOf(c.name), c.base);
    }
}

TEST(Platform, LinksAreFollowedFromTheFolderThatHoldsThem) {
    TempDir dir;
    fs::create_directories(dir.file("a/b"));
    fs::create_directory(dir.file("c"));
    // a/link -> b/next -> ../../c/end, which does not exist yet.
    fs::create_symlink("b/next", dir.file("a/link"));
    // A relative link counts from the folder that holds it, so from a/b the two steps up end in
    // the temporary folder. Counted from a, they would leave it.
    fs::create_symlink("../../c/end", dir.file("a/b/next"));
    std::string target;
    ASSERT_TRUE(platform::resolveLinks(dir.file("a/link"), target));
    // Comparing as files keeps the check independent of how the resolved name is spelled.
    EXPECT_TRUE(platform::sameFile(target.c_str(), dir.file("c/end").c_str())) << target;
    // An absolute link and a plain name.
    fs::create_symlink(dir.file("c/end"), dir.file("absolute"));
    ASSERT_TRUE(platform::resolveLinks(dir.file("absolute"), target));
    EXPECT_EQ(target, dir.file("c/end"));
    // A name that is no link, here not even an existing file, succeeds and comes back unchanged.
    ASSERT_TRUE(platform::resolveLinks(dir.file("plain"), target));
    EXPECT_EQ(target, dir.file("plain"));
    // A loop has no end.
    fs::create_symlink("loop2", dir.file("loop1"));
    fs::create_symlink("loop1", dir.file("loop2"));
    EXPECT_FALSE(platform::resolveLinks(dir.file("loop1"), target));
}

TEST(Platform, TheSameFileIsRecognisedHoweverItIsNamed) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    testsupport::writeFile(dir.file("a"), "x");
    // The same content as "a", so a comparison by content would wrongly match the two.
    testsupport::writeFile(dir.file("other"), "x");
    // A hard link has no target to follow: only the identity of the file itself can show that both
    // names match.
    fs::create_hard_link(dir.file("a"), dir.file("hard"));
    fs::create_symlink("a", dir.file("soft"));
    struct Case {
        std::string first, second;
        bool same;
    };
    const std::vector<Case> cases = {
        {"a", "sub/../a", true},   {"a", "hard", true},         {"a", "soft", true},
        {"a", "other", false},     {"new", "sub/../new", true}, // neither exists yet
        {"new", "sub/new", false}, {"a", "new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        EXPECT_EQ(platform::sameFile(dir.file(c.first).c_str(), dir.file(c.second).c_str()),
                  c.same);
    }
}

TEST(Platform, AMemoryStreamKeepsEverythingWritten) {
    platform::MemoryStream stream;
    std::fputs("one ", stream.file());
    // The test does not flush first, so text() has to include what the stream still buffers.
    EXPECT_EQ(stream.text(), "one ");
    // Writing goes on after a look at the text.
    std::fprintf(stream.file(), "%d", 2);
    EXPECT_EQ(stream.text(), "one 2");
}
