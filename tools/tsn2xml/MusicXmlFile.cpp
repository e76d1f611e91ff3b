#include "tools/tsn2xml/MusicXmlFile.h"

#include "base/Exception.h"
#include "io/OutputFile.h"
#include "io/Platform.h"

#include <cstdio>

void writeMusicXmlFile(const notation::Score& score, const notation::WriterSettings& settings,
                       const std::string& name, const notation::WarningSink& warn) {
    OutputFile output(name);
    if (!output.seekable()) {
        // A pipe or a device gets the document whole, front to back.
        output.write(notation::musicXmlText(score, settings, warn));
        return;
    }
    // A temporary file takes the document as it is written, in pieces.
    std::FILE* f = output.file();
    bool whole = true;
    notation::writeMusicXml(
        score, settings,
        [f, &whole](const char* data, std::size_t size) {
            whole = whole && std::fwrite(data, 1, size, f) == size;
        },
        warn);
    if (!whole)
        throw Exception(ErrorId::IncompleteWrite);
    // ID 2 also when the last bytes cannot be stored.
    output.commit();
}
