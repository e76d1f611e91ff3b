/*
 * Converts score text to MusicXML and boils the result down to short words that tests can compare
 * as plain strings. The reading is done by substring search, not by an XML parser, so it depends
 * on the exact spelling the writer uses, such as attribute order and double quotes. Whole notes
 * are cut out of the document first, and each is then searched on its own, so one note's marks
 * can't leak into another's word. No state is kept between calls apart from a constant table of
 * note types.
 */
#include "notation/NotationTestSupport.h"

#include <map>

namespace notationtest {

notation::NotationResult convert(const std::string& score) {
    return notation::convertToMusicXml(score, notation::NotationSettings());
}

std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> found;
    const std::string open = "<" + tag;
    const std::string close = "</" + tag + ">";
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string::npos) {
        const std::size_t after = at + open.size();
        // The match must end the tag name, or a search for "note" would also stop at "<notehead>".
        if (after < xml.size() && xml[after] != '>' && xml[after] != ' ') {
            at = after;
            continue;
        }
        const std::size_t start = xml.find('>', at) + 1;
        const std::size_t end = xml.find(close, start);
        if (end == std::string::npos)
            break;
        found.push_back(xml.substr(start, end - start));
        at = end + close.size();
    }
    return found;
}

namespace {

// An absent element gives an empty string, so callers can append the result without a check.
std::string first(const std::string& xml, const std::string& tag) {
    const std::vector<std::string> e = elements(xml, tag);
    return e.empty() ? std::string() : e.front();
}

bool has(const std::string& xml, const std::string& text) {
    return xml.find(text) != std::string::npos;
}

} // namespace

std::string noteWord(const std::string& note) {
    static const std::map<std::string, std::string> types = {
        {"breve", "0"}, {"whole", "1"}, {"half", "2"},  {"quarter", "4"}, {"eighth", "8"},
        {"16th", "16"}, {"32nd", "32"}, {"64th", "64"}, {"128th", "128"}};
    std::string w;
    // The slashed form goes first because the plain "<grace" would match it too.
    if (has(note, "<grace slash=\"yes\""))
        w += "s";
    else if (has(note, "<grace"))
        w += "g";
    if (has(note, "<rest"))
        w += "R";
    else if (has(note, "<unpitched>"))
        w += "x";
    else {
        w += first(note, "step");
        const std::string alter = first(note, "alter");
        // Other alterations are shown in brackets, so an alter of -2 gives "(-2)".
        w += alter == "1" ? "#" : alter == "-1" ? "b" : alter.empty() ? "" : "(" + alter + ")";
        w += first(note, "octave");
    }
    const std::string type = first(note, "type");
    if (!type.empty()) {
        // A type missing from the table is written as it stands, so it shows up in a failed
        // comparison.
        const auto t = types.find(type);
        w += "/" + (t == types.end() ? type : t->second);
    }
    for (std::size_t at = 0; (at = note.find("<dot/>", at)) != std::string::npos; ++at)
        w += ".";
    if (has(note, "<time-modification>"))
        w += "*" + first(note, "actual-notes") + ":" + first(note, "normal-notes");
    if (has(note, "<chord/>"))
        w = "+" + w;
    if (has(note, "<accidental"))
        w += "!";
    // Each slur end in the order written, with its number when it is not 1.
    for (std::size_t at = 0; (at = note.find("<slur type=\"", at)) != std::string::npos; ++at) {
        // 12 is the length of the searched text, so the comparison begins at the attribute's
        // value; the 8 below likewise skips past number=".
        const bool start = note.compare(at + 12, 5, "start") == 0;
        const std::size_t number = note.find("number=\"", at);
        const std::string k =
            number == std::string::npos
                ? ""
                : note.substr(number + 8, note.find('"', number + 8) - number - 8);
        w += (start ? "(" : ")") + (k == "1" ? std::string() : k);
    }
    // Only the start counts: the last note of a tied chain gets no mark.
    if (has(note, "<tie type=\"start\""))
        w += "~";
    return w;
}

std::string noteWords(const std::string& xml) {
    std::string words;
    for (const std::string& n : elements(xml, "note")) {
        if (!words.empty())
            words += ' ';
        words += noteWord(n);
    }
    return words;
}

} // namespace notationtest
