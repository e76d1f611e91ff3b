/*
 * Runs a score text through na_parse by way of temporary files and gathers the tracks, the return
 * value, the exception identifier and the log in one Result for the tests to compare. Asking for a
 * track that does not exist gives an empty list, so a failed conversion shows as a mismatch.
 */
#include "tags_fixture.h"

#include "core_listing.h"
#include "support/TestSupport.h"

#include "base/Exception.h"
#include "io/TextFileIO.h"
#include "translate/NaParse.h"

namespace tagtest {

Lines Result::track(size_t n) const {
    return n < midi.size() ? coretest::listing(midi[n]) : Lines();
}

Lines Result::notes(size_t n) const {
    return n < midi.size() ? coretest::notes(midi[n]) : Lines();
}

std::vector<std::vector<int>> Result::metaBytes(unsigned char type, size_t n) const {
    std::vector<std::vector<int>> found;
    if (n >= midi.size())
        return found;
    for (const TrackEvent event : midi[n]) {
        const MidiMetaEvent* meta = event.meta();
        if (meta && meta->type() == type)
            found.emplace_back(meta->bytes().begin(), meta->bytes().end());
    }
    return found;
}

Result convert(const std::string& score, const Settings& settings) {
    testsupport::TempDir dir;
    const std::string input = dir.file("score.tsn");
    const std::string logName = dir.file("log.txt");
    testsupport::writeFile(input, score);

    Result result;
    // The division belongs to the fixture's own Settings, not to TranslationSettings, so it has to
    // be set on the Midi before parsing.
    result.midi.setDivision(settings.division);
    {
        // The inner block destroys the log object before the log file is read back, also after an
        // Exception.
        TextFileIO log(MString(logName.c_str()), FileIO::write);
        try {
            result.parsed = na_parse(result.midi, MString(input.c_str()), settings, &log);
        } catch (const Exception& e) {
            result.failure = e.id();
        }
    }
    result.log = testsupport::readFile(logName);
    return result;
}

Dynamic dynamic(const char* name, float intensity) {
    Dynamic d;
    d.name = MString(name);
    d.intensity = intensity;
    return d;
}

} // namespace tagtest
