// The formatter's promise on a corpus of scores: the examples, every score
// of the guides, the fuzz seeds and thousands of random, hostile, broken and
// token-soup scores (written by scripts/corpus.py before this test runs).
// Each one formatted converts to the same MIDI bytes and messages as the
// original, and formatting it again changes nothing.
#include "format/Formatter.h"
#include "format/MusicCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(TSN_FORMAT_CORPUS)) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tsn") == 0) {
                files.push_back(std::string(TSN_FORMAT_CORPUS) + "/" + name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FormatCorpus, FormattedScoresMakeTheSameMusicAndStayFormatted) {
    const std::vector<std::string> files = corpusFiles();
    ASSERT_GT(files.size(), 1000u) << "no corpus in " << TSN_FORMAT_CORPUS;
    std::size_t changed = 0;
    for (const std::string& file : files) {
        const std::string text = testsupport::readFile(file);
        const std::string formatted = formatScore(text);
        ASSERT_EQ(formatScore(formatted), formatted) << file;
        if (formatted == text) {
            continue;
        }
        ++changed;
        const MusicComparison same = compareMusic(text, formatted);
        ASSERT_TRUE(same.same) << file << ": " << same.difference;
    }
    // The random scores are written without the canonical layout.
    EXPECT_GT(changed, files.size() / 2);
}

} // namespace
