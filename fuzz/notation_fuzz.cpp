// Fuzz target: a score's text through the notation -- the reader, the chord
// track and the expander keeping repeats and symbols, the score model and
// the MusicXML writer, as the page and tsn2xml use them.
//
// Expected ends: an Exception, a FatalError (the scanner's fatal
// conditions) and std::bad_alloc once the memory budget is spent. Anything
// else escaping, a sanitizer report, or a document that is not one whole
// score-partwise is a bug.
#include "base/Exception.h"
#include "base/Fatal.h"
#include "notation/Notation.h"
#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

using fuzzsupport::bug;

namespace {

bool endsWith(const std::string& text, const char* end) {
    const std::string e(end);
    return text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    notation::NotationSettings settings;
    // Few bars, so that a long note cannot make the writer's work huge.
    settings.writer.maxMeasures = 4096;
    fuzzsupport::MemoryBudget budget(fuzzsupport::kMemoryBudget, fuzzsupport::kAllocationBudget);
    try {
        const notation::NotationResult r = notation::convertToMusicXml(text, settings);
        if (r.parseResult == 0 || r.parseResult == 1) {
            if (r.musicXml.compare(0, 5, "<?xml") != 0 ||
                !endsWith(r.musicXml, "</score-partwise>\n"))
                bug("a score read gives no whole MusicXML document");
            if (r.musicXml.find("<part id=\"P1\">") == std::string::npos)
                bug("a MusicXML document without a part");
        }
    } catch (const Exception&) {
    } catch (const FatalError&) {
    } catch (const std::bad_alloc&) {
        if (!budget.exhausted())
            bug("std::bad_alloc without running out of the memory budget");
    }
    return 0;
}
