// mididump, run as a binary in a small address space on a file of a million
// events: listing and check go through it in the memory of the notes that
// sound, and running out of memory ends the check with a message.
#include "support/MidiBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::run;

constexpr int kNotes = 1000000;

// A million note-ons (3 bytes each, in running status) on three keys that
// never end: every note is an error and all but three a warning.
void writeEndlessNotes(const std::string& path) {
    std::vector<unsigned char> events = {0x00, 0x90, 60, 64};
    for (int i = 1; i < kNotes; ++i) {
        events.insert(events.end(), {1, static_cast<unsigned char>(60 + (i - 1) % 3), 64});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    testsupport::writeFile(path, miditest::rawFile(events));
}

testsupport::RunResult runIn(unsigned long long bytes, const testsupport::TempDir& dir,
                             const std::vector<std::string>& args) {
    testsupport::RunLimits limits;
    limits.addressSpaceBytes = bytes;
    return run(testsupport::mididumpBinary(), args, dir.path(), limits);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(MididumpMemory, AMillionEventsInSixtyFourMegabytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need more address space than any limit leaves";
#endif
    testsupport::TempDir dir;
    writeEndlessNotes(dir.file("endless.mid"));
    const unsigned long long space = 64ull << 20; // about 67 bytes an event, program included

    const auto listing = runIn(space, dir, {"endless.mid"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_TRUE(endsWith(listing.out, "  999999      1  note-on ch=0 key=62 vel=64\n"));

    const auto check = runIn(space, dir, {"--check", "endless.mid"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_TRUE(endsWith(check.out, "999900 more not shown: note-on without a note-off\n"
                                    "999897 more not shown: note-on struck again while it sounds\n"
                                    "1000000 errors, 999997 warnings\n"))
        << check.out.substr(check.out.size() > 300 ? check.out.size() - 300 : 0);

    if (testsupport::runsUnderEmulator()) {
        GTEST_SKIP()
            << "under an emulator an address-space limit bounds the emulator, not mididump";
    }
    // The million sounding notes do not fit into 16 MB: the check says so.
    const auto tooSmall = runIn(16ull << 20, dir, {"--check", "endless.mid"});
    EXPECT_EQ(tooSmall.status, 2);
    EXPECT_EQ(tooSmall.out, "");
    EXPECT_EQ(tooSmall.err, "mididump: cannot check endless.mid: out of memory\n");
}

} // namespace
