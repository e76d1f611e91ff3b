// The MusicXML file as tsn2xml stores it: a document of many pieces arrives
// whole and in order, and one the disk cannot take fails and keeps the file
// that was there.
#include "support/TestSupport.h"

#include "base/Exception.h"
#include "notation/Notation.h"
#include "tools/tsn2xml/MusicXmlFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Some megabytes of MusicXML: sixteenths in bars, with their beams.
notation::Score bigScore() {
    std::string text = "[ \\meter<\"4/4\"> ";
    const char* const names[] = {"c", "d", "e", "f", "g", "a", "h"};
    for (int i = 0; i < 30000; ++i)
        text += std::string(names[i % 7]) + (i == 0 ? "/16 " : " ");
    text += "]\n";
    notation::Score score;
    notation::NotationSettings settings;
    notation::readScore(nullptr, &text, settings, score, nullptr, [](const std::string&) {});
    return score;
}

void noWarnings(const std::string& text) {
    ADD_FAILURE() << text;
}

} // namespace

TEST(MusicXmlFile, ALargeDocumentArrivesWholeAndInOrder) {
    const notation::Score score = bigScore();
    const notation::WriterSettings settings;
    const std::string expected = notation::musicXmlText(score, settings, noWarnings);
    ASSERT_GT(expected.size(), std::size_t(3) << 20);
    TempDir dir;
    writeMusicXmlFile(score, settings, dir.file("big.musicxml"), noWarnings);
    EXPECT_TRUE(readFile(dir.file("big.musicxml")) == expected);
}

TEST(MusicXmlFile, BytesTheDiskRefusesFailTheWriteAndKeepTheFileBefore) {
    const notation::Score score = bigScore();
    TempDir dir;
    writeFile(dir.file("big.musicxml"), "my sheet music");
    // A limit on the size of a file: writes beyond it are refused (and the
    // signal that would end the program is ignored).
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    unsigned long id = 0;
    try {
        writeMusicXmlFile(score, notation::WriterSettings(), dir.file("big.musicxml"), noWarnings);
    } catch (const Exception& e) {
        id = e.id();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(readFile(dir.file("big.musicxml")), "my sheet music");
}
