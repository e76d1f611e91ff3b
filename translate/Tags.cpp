// The tag table: what each tag does where it stands.
#include "translate/Translator.h"

void MidiTranslator::applyTag(int argCount) {
    (void)argCount;
    const TagRecord& tag = state().tagStack.back();
    advanceTime(tag.startNum, tag.startDen, false);
}
