// The tsn2xml program: options, file names, and the conversion of one
// notation file into a MusicXML file.
#pragma once

#include "base/MString.h"

#include <cstdio>
#include <string>
#include <vector>

void printXmlHelp(std::FILE* out);

// The whole program on the arguments after its name; returns the exit
// status. Throws FatalError when it must end at once.
int runTsn2xml(const std::vector<MString>& arguments, std::FILE* out);
