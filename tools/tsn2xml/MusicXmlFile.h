// Writing the MusicXML file whole or not at all (io/OutputFile).
#pragma once

#include "notation/MusicXmlWriter.h"

#include <string>

// Writes the score as a MusicXML file named name: into a temporary file
// beside it, which replaces it only when complete (a pipe or device gets
// the document front to back). Throws Exception ID 1 when the file cannot
// be created, ID 2 when it cannot be written whole.
void writeMusicXmlFile(const notation::Score& score, const notation::WriterSettings& settings,
                       const std::string& name, const notation::WarningSink& warn);
