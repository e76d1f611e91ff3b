// What the converter would read beside a score: the options of the
// configuration file tsn2midi.cfg in the score's folder, so that the server
// converts the score as "tsn2midi song" run in that folder does (named
// dynamics and other registers).
#pragma once

#include <string>
#include <vector>

// The local path of a file: URI ("file:///home/a%20b/song.tsn"), or empty
// for any other URI.
std::string pathOfUri(const std::string& uri);

// The options of tsn2midi.cfg in the folder of the score at uri, in the
// order that gives them the file's precedence (its first line wins), without
// comments, blank lines and options that name files; empty when there is no
// such file or it cannot be read.
std::vector<std::string> folderOptions(const std::string& uri);
