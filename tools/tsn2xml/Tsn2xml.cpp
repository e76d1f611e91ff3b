/*
 * Converts one score into a MusicXML file from the command line. The arguments are sorted first:
 * -o is handled here, the other options go to the OptionInterpreter, which fills the settings.
 * Then convertScore runs with these settings, and the callback given to it reads the score again
 * and writes the sheet music. The order of the steps counts: options are collected before they are
 * interpreted, and the settings are complete before they are copied for the notation reader.
 */
#include "tools/tsn2xml/Tsn2xml.h"

#include "base/Exception.h"
#include "front/Options.h"
#include "front/ScoreFile.h"
#include "front/Tsn2midi.h"
#include "io/Platform.h"
#include "notation/Notation.h"
#include "tools/tsn2xml/MusicXmlFile.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

void printXmlBanner(std::FILE* out) {
    std::fprintf(out, "\nTSN2XML v1.0 \n\n");
    std::fprintf(out, "(c) 2024 by the tsn2midi developers, part of the TSN tools\n");
    std::fprintf(out, "more about the tesra music notation in the guide:\n");
    std::fprintf(out, "%s\n\n", guidePath());
}

// Adds --help, at any place among the arguments, to the requests isHelpRequest knows.
bool isXmlHelpRequest(const std::vector<MString>& arguments) {
    if (isHelpRequest(arguments))
        return true;
    for (const MString& a : arguments)
        if (std::strcmp(a.c_str(), "--help") == 0)
            return true;
    return false;
}

} // namespace

void printXmlHelp(std::FILE* out) {
    static const char* const lines[] = {
        "description:\n",
        "  writes TSN (tesra music notation) files as MusicXML 4.0 sheet music\n\n",
        "call syntax:\n",
        "  tsn2xml [options] <filename>\n",
        "  tsn2xml [options] <filename>.tsn\n",
        "  -> creates file <filename>.musicxml from <filename>.tsn\n",
        "\n",
        " options: --help, -h            -> displays this information\n",
        "          -o <file>             -> write the MusicXML file <file>\n",
        "          -l<logfile>           -> set logfile (stderr)\n",
        "          -c<configfile>        -> set configfile (tsn2midi.cfg is read without it)\n",
        "          -s<register>          -> set register, as tsn2midi reads them; these\n",
        "                                   matter for the sheet music:\n",
        "            q<quarter per minute> - tempo until the first \\tempo (100)\n",
        "            c<use>,<channel>     - t: use channel, f: do not use channel,\n",
        "                                   the channels of the parts (all but 10)\n",
        "\n",
    };
    for (const char* line : lines)
        std::fputs(line, out);
}

// Returns 0 after the help, 1 when -o lacks its name or the options cannot be interpreted, and
// otherwise the result of convertScore.
int runTsn2xml(const std::vector<MString>& arguments, std::FILE* out) {
    printXmlBanner(out);
    if (isXmlHelpRequest(arguments)) {
        printXmlHelp(out);
        return 0;
    }
    ConversionSettings settings;
    OptionInterpreter options(settings, out);
    MString outputName;
    bool outputGiven = false;
    // The last argument is the file name, everything before it an option;
    // "-o name" (or "-oname") names the output, the others are tsn2midi's.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        const MString& a = arguments[i];
        if (std::strcmp(a.c_str(), "-o") == 0) {
            // The last argument is the score and cannot serve as the name: "-o song" has i 0 and
            // two arguments, so it is refused, while "-o out.xml song" has three and passes.
            if (i + 2 >= arguments.size()) {
                std::fprintf(out, "option -o needs a file name\n");
                return 1;
            }
            outputName = arguments[++i];
            outputGiven = true;
        } else if (std::strncmp(a.c_str(), "-o", 2) == 0) {
            // The bare "-o" was taken above, so at least one character follows here: "-oout.xml"
            // names out.xml.
            outputName = MString(a.c_str() + 2);
            outputGiven = true;
        } else {
            options.addCommandLineOption(a);
        }
    }
    FileNames names = deriveFileNames(arguments.back(), ".musicxml");
    if (outputGiven)
        names.output = outputName;
    // Needs the final names, so it comes after -o has replaced the derived output name.
    options.protectFromLog(names.input, names.output);
    options.readDefaultConfigFile();
    if (!options.interpretAll()) {
        return 1;
    }
    checkSettings(settings);
    // The layout tags are not unsupported here: the page shows them.
    settings.sheetMusic = true;
    std::fprintf(out, "converting '%s' to '%s' ... \n", names.input.c_str(), names.output.c_str());

    std::unique_ptr<TextFileIO> log = options.takeLogStream();
    // Taken before the stream is moved into convertScore, as log is empty afterwards. The callback
    // writes its warnings through this pointer, so the stream must live until the callback has
    // returned.
    FileIO* logStream = log.get();
    notation::NotationSettings notationSettings;
    // The notation reader has settings of its own; the channel use and the tempo are carried over,
    // so that -sc and -sq count for the page too.
    for (int c = 0; c < 16; ++c)
        notationSettings.channelUsage[c] = settings.channelUsage[c];
    notationSettings.writer.defaultTempo = settings.defaultTempo;
    // The conversion run below says them.
    notationSettings.expanderWarnings = false;
    // The score is read as tsn2midi reads it, with its messages and its
    // failures; once that has succeeded as far as tsn2midi writes a file,
    // it is read again for the page.
    return convertScore(ScoreFile(names.input), settings, std::move(log), out, [&](Midi&) {
        auto warn = [logStream](const std::string& text) { *logStream << MString(text.c_str()); };
        // The Midi object handed to the callback is not used: the page comes from a reading of its
        // own into this Score.
        notation::Score score;
        notation::readScore(names.input.c_str(), nullptr, notationSettings, score, nullptr, warn);
        // Comes after the whole score has been read, so an exception from readScore leaves the
        // output file untouched.
        writeMusicXmlFile(score, notationSettings.writer, names.output.c_str(), warn);
    });
}
