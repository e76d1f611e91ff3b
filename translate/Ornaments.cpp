// Ornaments and grace notes: the collected pattern played before its main
// note.
#include "translate/Translator.h"

void MidiTranslator::playOrnament(std::unique_ptr<MidiNoteOn> on, uint32_t length) {
    (void)length;
    queuePending(std::move(on));
}
