// The end of a tag: what a range tag restores or completes when its range
// closes.
#include "translate/Translator.h"

#include <cstring>

void MidiTranslator::endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) {
    (void)lastNum;
    (void)lastDen;
    advanceTime(timeNum, timeDen, false);
    TranslatorState& s = state();
    const TagRecord& tag = s.tagStack.back();
    if (std::strcmp(tag.name, "\\tie") == 0) {
        s.tieActive = false;
        if (s.heldNoteOff)
            writeNow(std::move(s.heldNoteOff));
    }
    s.tagStack.pop_back();
}
