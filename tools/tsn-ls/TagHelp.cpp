/*
 * Turns the guide's table, built into the program as one string, into a record for each tag row,
 * and makes editor snippets from such records. The rows are parsed once, at the first call that
 * needs them, and kept until the program ends; the lookup by name walks them in order and hands
 * out pointers into that list. A snippet follows from two columns of a row: the arguments give its
 * placeholders, the sort decides on the parentheses.
 */
#include "tools/tsn-ls/TagHelp.h"

namespace {

// The section of the guide with the table, as the build read it.
const char* const kGuideTable =
#include "TagGuide.inc"
    ;

std::string trim(const std::string& s) {
    const std::size_t begin = s.find_first_not_of(' ');
    const std::size_t end = s.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

std::vector<TagHelp> readRows() {
    std::vector<TagHelp> rows;
    const std::string text = kGuideTable;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // A tag row opens with a bar, a space and a backquote; a line of dashes or plain words is
        // passed over.
        if (line.compare(0, 3, "| `") != 0) {
            continue;
        }
        std::vector<std::string> cells;
        // Begins behind the leading bar, so that a cell is what stands between two bars; text
        // after the last bar is dropped. A bar inside a cell would make a fifth cell, and the row
        // would be skipped below.
        std::size_t from = 1;
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
            cells.push_back(trim(line.substr(from, bar - from)));
        }
        if (cells.size() != 4) {
            continue;
        }
        TagHelp row;
        // "`\text`, `\t`"
        for (std::size_t q = cells[0].find('`'); q != std::string::npos;) {
            const std::size_t close = cells[0].find('`', q + 1);
            if (close == std::string::npos) {
                break;
            }
            row.names.push_back(cells[0].substr(q + 1, close - q - 1));
            // Goes on behind the closing backquote, so that the comma between two names is not
            // taken for a name.
            q = cells[0].find('`', close + 1);
        }
        row.arguments = cells[1];
        row.sort = cells[2];
        row.what = cells[3];
        if (!row.names.empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Text of a snippet as written, with the characters the syntax uses escaped.
std::string literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '$' || c == '}' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The placeholder of one argument the table names.
std::string placeholder(std::string argument, int n) {
    const std::string number = std::to_string(n);
    // The quotes stay outside the placeholder, so that typing over it keeps them: "f" in quotes as
    // argument 1 becomes "${1:f}".
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
        return "\"${" + number + ":" + literal(argument.substr(1, argument.size() - 2)) + "}\"";
    }
    if (argument == "decimal" || argument.rfind("number from", 0) == 0) {
        return "${" + number + ":0.5}";
    }
    if (argument == "whole number" || argument == "channel" || argument == "program" ||
        argument == "id") {
        return "${" + number + ":1}";
    }
    if (argument == "any") {
        return "\"$" + number + "\"";
    }
    return "\"${" + number + ":" + literal(argument) + "}\"";
}

} // namespace

const std::vector<TagHelp>& tagHelpRows() {
    // Built on the first call and not changed afterwards, which keeps the pointers from tagHelp
    // valid.
    static const std::vector<TagHelp> rows = readRows();
    return rows;
}

const TagHelp* tagHelp(std::string_view name) {
    for (const TagHelp& row : tagHelpRows()) {
        for (const std::string& n : row.names) {
            if (n == name) {
                return &row;
            }
        }
    }
    return nullptr;
}

std::string tagSnippet(const std::string& name, const TagHelp& help) {
    // A tag name begins with a backslash, which the snippet syntax would read as an escape: \sl is
    // written \\sl.
    std::string snippet = literal(name);
    // The arguments that may not be left out: those before the first "[".
    std::string needed = help.arguments.substr(0, help.arguments.find('['));
    if (needed == "none") {
        needed.clear();
    }
    if (needed.find(" or ") != std::string::npos) {
        needed = "text"; // "text or whole number": the text
    }
    std::vector<std::string> arguments;
    std::size_t from = 0;
    while (from < needed.size()) {
        std::size_t comma = needed.find(',', from);
        comma = comma == std::string::npos ? needed.size() : comma;
        const std::string argument = trim(needed.substr(from, comma - from));
        // A comma before the bracket leaves an empty piece: "text, [decimal]" is cut to "text, "
        // and gives one argument.
        if (!argument.empty()) {
            arguments.push_back(argument);
        }
        from = comma + 1;
    }
    if (!arguments.empty()) {
        snippet += "<";
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // Placeholders count from 1, because $0 is the place where the cursor ends.
            snippet += (i > 0 ? ", " : "") + placeholder(arguments[i], int(i) + 1);
        }
        snippet += ">";
    }
    if (help.sort == "range") {
        snippet += "( $0 )";
    }
    return snippet;
}
