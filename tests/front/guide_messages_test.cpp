// The guide's "When something goes wrong" shows, for each mistake, a score
// that makes it and the lines the program then prints. Each such score is
// converted, and every line the guide shows must be printed as shown.
#include "front/Embedding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The cells of a table row "| a | b |", with "\|" read as "|".
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> result;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            result.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return result;
}

// The texts of the code spans of a cell.
std::vector<std::string> codeSpans(const std::string& cell) {
    std::vector<std::string> spans;
    std::size_t open = cell.find('`');
    while (open != std::string::npos) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        spans.push_back(cell.substr(open + 1, close - open - 1));
        open = cell.find('`', close + 1);
    }
    return spans;
}

std::string withoutBlanksAround(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Whether one of the printed lines, without its indentation, is the line
// shown; a line shown ending in "..." only begins a printed one.
bool printed(const std::string& output, const std::string& shown) {
    const std::string expected = withoutBlanksAround(shown);
    const bool cut = expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0;
    const std::string start =
        withoutBlanksAround(cut ? expected.substr(0, expected.size() - 3) : "");
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        line = withoutBlanksAround(line);
        if (cut ? line.rfind(start, 0) == 0 : line == expected) {
            return true;
        }
    }
    return false;
}

struct Example {
    int line; // of the guide
    std::string score;
    std::vector<std::string> shown;
};

// The rows of the section's tables that have a score in their column "You
// write", with the code spans of the column after it.
std::vector<Example> examples(const std::string& guide) {
    std::vector<Example> found;
    std::istringstream in(guide);
    std::string line;
    int number = 0;
    bool inSection = false;
    int scoreColumn = -1;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("## ", 0) == 0) {
            inSection = line.find("When something goes wrong") != std::string::npos;
        }
        if (!inSection || line.rfind("|", 0) != 0) {
            scoreColumn = line.rfind("|", 0) == 0 ? scoreColumn : -1;
            continue;
        }
        const std::vector<std::string> row = cells(line);
        if (scoreColumn < 0) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (withoutBlanksAround(row[i]) == "You write") {
                    scoreColumn = static_cast<int>(i);
                }
            }
            continue;
        }
        if (static_cast<std::size_t>(scoreColumn) + 1 >= row.size()) {
            continue;
        }
        const std::vector<std::string> score = codeSpans(row[scoreColumn]);
        if (score.size() == 1) {
            found.push_back({number, score[0], codeSpans(row[scoreColumn + 1])});
        }
    }
    return found;
}

} // namespace

TEST(GuideMessages, EveryExampleOfWhenSomethingGoesWrongPrintsWhatTheGuideShows) {
    const std::vector<Example> all =
        examples(testsupport::readFile(testsupport::sourceDir() + "/docs/tsn.md"));
    ASSERT_FALSE(all.empty()) << "no table of section 8 has a column \"You write\"";
    for (const Example& e : all) {
        SCOPED_TRACE("docs/tsn.md line " + std::to_string(e.line) + ": " + e.score);
        // A score file ends with a line feed.
        const EmbeddedConversion r = convertText(e.score + "\n", {});
        const std::string output = r.printed + r.log;
        EXPECT_FALSE(e.shown.empty());
        for (const std::string& shown : e.shown) {
            EXPECT_TRUE(printed(output, shown)) << "not printed: " << shown << "\n" << output;
        }
    }
}
