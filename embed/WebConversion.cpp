/*
 * Converts what a page hands over and answers in JSON: a score to MIDI, a score to MusicXML, or a
 * MIDI file to a score. The settings object is first rewritten as options in command-line style;
 * the conversion takes these, and settingsAskedFor() reads them separately for the division, the
 * format and the notation. Reader offsets count a text without carriage returns, so TextPlaces
 * maps them back to the score before notes and diagnostics are written. Running out of memory is
 * caught in each of the three conversions and reported in the answer.
 */
#include "embed/WebConversion.h"

#include "base/Exception.h"
#include "base/Fatal.h"
#include "front/ConversionSettings.h"
#include "front/Options.h"
#include "io/MemoryFileIO.h"
#include "io/Platform.h"
#include "midi/MessageStorage.h"
#include "midi/Midi.h"
#include "midi/NotePairing.h"
#include "notation/Notation.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

namespace {

// The register letter of each named sounding factor.
struct FactorName {
    const char* name;
    char letter;
};

// The letter follows "-s" in the option, so a slur factor of 0.9 becomes "-sl0.9".
constexpr FactorName kFactors[] = {
    {"normal", 'f'},  {"staccato", 's'}, {"slur", 'l'},    {"tenuto", 'e'},
    {"fermata", 'r'}, {"accent", 'a'},   {"marcato", 'z'},
};

bool numberText(const JsonValue* v, std::string& text) {
    if (v == nullptr || v->kind != JsonValue::Kind::number) {
        return false;
    }
    text = v->text;
    return true;
}

// Adds prefix + the number's text; false when v is there but no number.
bool addNumberOption(const JsonValue* v, const std::string& prefix,
                     std::vector<std::string>& options) {
    std::string text;
    // An absent setting is fine and adds nothing; a JSON null is present and counts as the wrong
    // kind.
    if (v == nullptr) {
        return true;
    }
    if (!numberText(v, text)) {
        return false;
    }
    // The number is passed on as typed: a tempo of 120 becomes "-sq120". Whether the value makes
    // sense is not decided here.
    options.push_back(prefix + text);
    return true;
}

// Null and false both add nothing, as if the setting were absent, so a false here cannot undo the
// same option given elsewhere.
bool addFlagOption(const JsonValue* v, const char* option, std::vector<std::string>& options) {
    if (v == nullptr || v->kind == JsonValue::Kind::null) {
        return true;
    }
    if (v->kind != JsonValue::Kind::boolean) {
        return false;
    }
    if (v->flag) {
        options.push_back(option);
    }
    return true;
}

// Each channel becomes its own option: [1, 10] with use "t" gives "-sct,1" and "-sct,10".
bool addChannelOptions(const JsonValue* list, const char* use, std::vector<std::string>& options) {
    if (list == nullptr) {
        return true;
    }
    if (list->kind != JsonValue::Kind::array) {
        return false;
    }
    for (const JsonValue& channel : list->items) {
        // The address of an item is not null, so the allowance for absent settings does not apply:
        // a null in the list is refused.
        if (!addNumberOption(&channel, std::string("-sc") + use + ",", options)) {
            return false;
        }
    }
    return true;
}

// Reads on after a bad setting, so options holds the good ones even when the result is false, and
// convertForPage() still takes the division and format from them. wrong must be empty on entry: it
// keeps the first bad name, and its being empty at the end means success.
bool namedSettings(const JsonValue& s, std::vector<std::string>& options, std::string& wrong) {
    const auto check = [&wrong](bool ok, const char* name) {
        if (!ok && wrong.empty()) {
            wrong = name;
        }
        return ok;
    };
    check(addNumberOption(s.member("tempo"), "-sq", options), "tempo");
    check(addNumberOption(s.member("ticks"), "-st", options), "ticks");
    check(addFlagOption(s.member("format0"), "-0", options), "format0");
    check(addNumberOption(s.member("intensity"), "-si", options), "intensity");
    if (const JsonValue* factors = s.member("factors")) {
        for (const FactorName& f : kFactors) {
            check(addNumberOption(factors->member(f.name), std::string("-s") + f.letter, options),
                  "factors");
        }
    }
    if (const JsonValue* dynamics = s.member("dynamics")) {
        check(dynamics->kind == JsonValue::Kind::array, "dynamics");
        for (const JsonValue& d : dynamics->items) {
            std::string value;
            // The order of the tests matters: the size is known to be 2 before either item is
            // read. The pair ["mp", 0.5] then becomes "-sdmp,0.5".
            const bool ok = d.kind == JsonValue::Kind::array && d.items.size() == 2 &&
                            d.items[0].kind == JsonValue::Kind::string &&
                            numberText(&d.items[1], value);
            if (check(ok, "dynamics")) {
                options.push_back("-sd" + d.items[0].text + "," + value);
            }
        }
    }
    if (const JsonValue* channels = s.member("channels")) {
        check(addChannelOptions(channels->member("allow"), "t", options), "channels");
        check(addChannelOptions(channels->member("deny"), "f", options), "channels");
    }
    check(addFlagOption(s.member("multiTempo"), "-sm", options), "multiTempo");
    // Free options go in as typed and come last, after those made from the named settings.
    if (const JsonValue* given = s.member("options")) {
        check(given->kind == JsonValue::Kind::array, "options");
        for (const JsonValue& option : given->items) {
            if (check(option.kind == JsonValue::Kind::string, "options")) {
                options.push_back(option.text);
            }
        }
    }
    return wrong.empty();
}

void writeDiagnostics(JsonWriter& w, const std::vector<Diagnostic>& diagnostics,
                      const TextPlaces& places) {
    w.key("diagnostics").beginArray();
    for (const Diagnostic& d : diagnostics) {
        w.beginObject();
        w.key("line").value(static_cast<int64_t>(d.line));
        w.key("char").value(static_cast<int64_t>(d.column));
        w.key("length").value(d.line > 0 ? 1 : 0);
        w.key("severity").value(severityName(d.severity));
        w.key("message").value(d.message);
        w.key("hint").value(d.hint);
        // The token at fault, which the page underlines instead of the place.
        if (d.source.end > d.source.begin) {
            w.key("src").beginArray().value(places.at(d.source.begin).offset);
            w.value(places.endOffset(d.source.end)).endArray();
        }
        w.endObject();
    }
    w.endArray();
}

// The first event of the type decides; a track without one gives an empty string, which the page
// cannot tell from an empty text.
std::string metaText(const MidiTrackChunk& track, unsigned char type) {
    for (const TrackEvent e : track) {
        if (e.isMeta(type)) {
            return e.meta()->content().c_str();
        }
    }
    return std::string();
}

// The first channel event stands for the whole track; -1 marks a track without any, such as one
// that holds tempo events alone.
int firstChannel(const MidiTrackChunk& track) {
    for (const TrackEvent e : track) {
        if (e.isChannel()) {
            return e.channel();
        }
    }
    return -1;
}

// Each track gets an entry, even an empty one, so the position in this list matches the "track"
// number that writeNotes() gives its notes.
void writeTracks(JsonWriter& w, const Midi& midi) {
    w.key("tracks").beginArray();
    for (const auto& t : midi) {
        w.beginObject();
        w.key("name").value(metaText(*t, MidiMetaEvent::typeTrackName));
        w.key("instrument").value(metaText(*t, MidiMetaEvent::typeInstrumentName));
        w.key("channel").value(firstChannel(*t));
        w.endObject();
    }
    w.endArray();
}

void writeNotes(JsonWriter& w, const EmbeddedConversion& result, const TextPlaces& places) {
    const Midi& midi = result.midi;
    w.key("notes").beginArray();
    for (size_t track = 0; track < midi.size(); ++track) {
        // There may be fewer source lists than tracks, and fewer spans than notes; a note without
        // a span gets a null src and no line or char.
        const std::vector<SourceSpan>* sources =
            track < result.noteSources.size() ? &result.noteSources[track] : nullptr;
        for (const PairedNote& n : trackNotes(midi[track], track)) {
            w.beginObject();
            w.key("track").value(static_cast<uint64_t>(track));
            w.key("channel").value(static_cast<int>(n.channel));
            w.key("key").value(static_cast<int>(n.key));
            w.key("velocity").value(static_cast<int>(n.velocity));
            w.key("on").value(n.onTick);
            w.key("off").value(n.offTick);
            const SourceSpan* source =
                sources && n.number < sources->size() ? &(*sources)[n.number] : nullptr;
            if (source && source->end > source->begin) {
                const TextPlaces::Place begin = places.at(source->begin);
                // src is a half-open range of bytes in the score as it was given, returns
                // included; line and char describe its start.
                w.key("src").beginArray().value(begin.offset);
                w.value(places.endOffset(source->end)).endArray();
                w.key("line").value(begin.line).key("char").value(begin.column);
            } else {
                w.key("src").null();
            }
            w.endObject();
        }
    }
    w.endArray();
}

// Calls f(absolute tick, event) for every event of every track, track by
// track; returns the tick of the last event of the longest track.
template <class F> uint64_t forEachEvent(const Midi& midi, F f) {
    uint64_t length = 0;
    for (const auto& t : midi) {
        // Delays count from the event before, so their sum is the absolute tick, and it starts
        // again at 0 for each track: delays of 0, 480 and 480 give 0, 480 and 960.
        uint64_t now = 0;
        for (const TrackEvent e : *t) {
            now += e.delay;
            f(now, e);
        }
        length = std::max(length, now);
    }
    return length;
}

// Tempo changes, time signatures, program changes and pitch bends with their
// absolute ticks, track by track, and the length of the file in ticks.
void writeEventLists(JsonWriter& w, const Midi& midi) {
    w.key("tempos").beginArray();
    // Each list takes its own pass over the file, since the writer cannot go back: one member has
    // to be finished before the next begins.
    forEachEvent(midi, [&w](uint64_t now, const TrackEvent& e) {
        const MidiMetaEvent* meta = e.meta();
        if (const std::optional<Tempo> tempo = meta ? Tempo::from(*meta) : std::nullopt) {
            w.beginObject().key("tick").value(now).key("usPerQuarter");
            w.value(static_cast<uint64_t>(tempo->microsecondsPerQuarter)).endObject();
        }
    });
    w.endArray().key("timeSignatures").beginArray();
    forEachEvent(midi, [&w](uint64_t now, const TrackEvent& e) {
        const MidiMetaEvent* meta = e.meta();
        const std::optional<TimeSignature> meter = meta ? TimeSignature::from(*meta) : std::nullopt;
        // A denominator of 2^32 or more is no time signature anyone wrote.
        if (meter && meter->denominatorPower <= 31) {
            w.beginObject().key("tick").value(now).key("num").value(int(meter->numerator));
            // The event holds the denominator as a power of two, so 6/8 has a power of 3 and is
            // written as num 6, den 8.
            w.key("den").value(static_cast<uint64_t>(1) << meter->denominatorPower).endObject();
        }
    });
    w.endArray().key("programs").beginArray();
    forEachEvent(midi, [&w](uint64_t now, const TrackEvent& e) {
        if (e.kind() == 0xC0) {
            w.beginObject().key("tick").value(now).key("channel").value(int(e.channel()));
            w.key("program").value(static_cast<int>(e.data1)).endObject();
        }
    });
    w.endArray().key("pitchBends").beginArray();
    // The length depends on midi alone, so any of the passes could supply it; the earlier ones
    // ignore their result.
    const uint64_t length = forEachEvent(midi, [&w](uint64_t now, const TrackEvent& e) {
        if (e.kind() == 0xE0) {
            w.beginObject().key("tick").value(now).key("channel").value(int(e.channel()));
            w.key("value").value(static_cast<int>(e.pitchBend())).endObject();
        }
    });
    w.endArray().key("lengthTicks").value(length);
}

// The answer of a conversion that made no file, with one error: the same
// members as every answer, the division and format the settings asked for.
std::string failureJson(const std::string& message, int division, int format) {
    JsonWriter w;
    w.beginObject().key("status").value(1).key("stdout").value("");
    w.key("log").value(message + "\n");
    Diagnostic d;
    d.message = message;
    writeDiagnostics(w, {d}, TextPlaces(""));
    w.key("division").value(division).key("format").value(format);
    for (const char* list :
         {"tracks", "notes", "tempos", "timeSignatures", "programs", "pitchBends"}) {
        w.key(list).beginArray().endArray();
    }
    w.key("lengthTicks").value(0).endObject();
    return w.takeText();
}

// An answer takes about this many bytes for each note, most of it the
// note's members.
constexpr size_t kAnswerBytesPerNote = 128;

} // namespace

bool settingsToOptions(const std::string& settingsJson, std::vector<std::string>& options,
                       std::string& error) {
    // Cleared before anything can fail, so that options the caller held before do not mix with
    // these.
    options.clear();
    JsonValue settings;
    if (settingsJson.find_first_not_of(" \t\r\n") == std::string::npos) {
        return true; // no settings: the defaults
    }
    if (!parseJson(settingsJson, settings, error)) {
        error = "the settings are " + error;
        return false;
    }
    if (settings.kind != JsonValue::Kind::object) {
        error = "the settings are no JSON object";
        return false;
    }
    std::string wrong;
    if (!namedSettings(settings, options, wrong)) {
        error = "the setting \"" + wrong + "\" has a value of the wrong kind";
        return false;
    }
    return true;
}

// Walks the score once and records two ascending lists in reader offsets, which count the kept
// bytes: where each line after the first starts, and how many bytes were kept before each return.
// For "a\r\nb" the line start is 2 and the return is noted at 1.
TextPlaces::TextPlaces(const std::string& text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        markBytes_ = 3;
    }
    uint32_t kept = 0;
    for (const char c : text) {
        if (c == '\r') {
            droppedReturns_.push_back(kept);
            continue;
        }
        ++kept;
        if (c == '\n') {
            lineStarts_.push_back(kept);
        }
        // Reader offsets have 32 bits; stopping here keeps the count from wrapping to 0, which
        // would break the ascending order the searches need.
        if (kept == UINT32_MAX) {
            break;
        }
    }
}

// lower_bound leaves out a return noted at readerEnd itself. In "a\r\nb" a piece made of the a
// alone ends at 1 and stays at 1, while one that takes in the line break ends at 2 and becomes 3.
uint64_t TextPlaces::endOffset(uint32_t readerEnd) const {
    // The returns left out before the piece's last character lie inside it
    // or before it; one right after it does not.
    const auto returns =
        std::lower_bound(droppedReturns_.begin(), droppedReturns_.end(), readerEnd) -
        droppedReturns_.begin();
    return uint64_t(readerEnd) + uint64_t(returns);
}

TextPlaces::Place TextPlaces::at(uint32_t readerOffset) const {
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), readerOffset);
    const int64_t line = 1 + (after - lineStarts_.begin());
    const int64_t column = line == 1 ? std::max<int64_t>(0, int64_t(readerOffset) - markBytes_)
                                     : 1 + int64_t(readerOffset) - int64_t(*(after - 1));
    // A return left out where the character stands came before it.
    const auto returns =
        std::upper_bound(droppedReturns_.begin(), droppedReturns_.end(), readerOffset) -
        droppedReturns_.begin();
    return Place{uint64_t(readerOffset) + uint64_t(returns), line, column};
}

std::string resultJson(const EmbeddedConversion& result, const std::string& score) {
    const TextPlaces places(score);
    JsonWriter w;
    size_t notes = 0;
    for (const std::vector<SourceSpan>& track : result.noteSources) {
        notes += track.size();
    }
    w.reserve(4096 + result.log.size() + result.printed.size() + notes * kAnswerBytesPerNote);
    w.beginObject();
    w.key("status").value(result.status);
    w.key("stdout").value(result.printed);
    w.key("log").value(result.log);
    writeDiagnostics(w, result.diagnostics, places);
    w.key("division").value(static_cast<int>(result.midi.division()));
    w.key("format").value(static_cast<int>(result.midi.format()));
    writeTracks(w, result.midi);
    writeNotes(w, result, places);
    writeEventLists(w, result.midi);
    w.endObject();
    return w.takeText();
}

std::string scoreTooLong(size_t bytes) {
    return "the score is " + std::to_string(bytes) + " bytes long, more than the " +
           std::to_string(kMaxPageScoreBytes) +
           " the page converts; convert it with tsn2midi on the command line";
}

// The settings the options ask for, read as the converter reads them; the
// defaults for what they leave out.
ConversionSettings settingsAskedFor(const std::vector<std::string>& options) {
    ConversionSettings settings;
    // What is wrong with a value is the conversion's to say.
    platform::MemoryStream quiet;
    // A value that throws is dropped and the loop goes on, so one bad option does not lose the
    // others. Options other than "-0" and those beginning with "-s" have no bearing on the result.
    for (const std::string& option : options) {
        if (option == "-0") {
            settings.formatZero = 1;
        } else if (option.rfind("-s", 0) == 0) {
            try {
                interpretRegisterOption(MString(option.c_str()), settings, quiet.file());
            } catch (const Exception&) {
            } catch (const FatalError&) {
            }
        }
    }
    return settings;
}

// The division and format the options ask for.
void askedFor(const std::vector<std::string>& options, int& division, int& format) {
    const ConversionSettings settings = settingsAskedFor(options);
    division = settings.ticksPerQuarterNote;
    format = settings.formatZero ? 0 : 1;
}

// Wrong settings and an over-long score are reported as ordinary answers with status 1. The MIDI
// bytes are filled in last, so an answer that reports an error before that carries none.
WebConversion convertForPage(const std::string& score, const std::string& settingsJson) {
    WebConversion answer;
    // What the settings asked for, kept for an answer without a file.
    int division = 0;
    int format = 1;
    try {
        std::vector<std::string> options;
        std::string error;
        const bool settingsRead = settingsToOptions(settingsJson, options, error);
        // Done before the size check and the conversion, so that an over-long score and a
        // conversion that runs out of memory can both report these values.
        askedFor(options, division, format);
        if (score.size() > kMaxPageScoreBytes) {
            answer.json = failureJson(scoreTooLong(score.size()), division, format);
            return answer;
        }
        EmbeddedConversion result;
        if (settingsRead) {
            result = convertText(score, options, "score", true);
        } else {
            result.status = 1;
            result.log = error + "\n";
            Diagnostic d;
            d.message = error;
            result.diagnostics.push_back(d);
        }
        // From here on the result's own values count: if writing the answer runs out of memory,
        // the handler reports them instead of those asked for.
        division = result.midi.division();
        format = result.midi.format();
        answer.json = resultJson(result, score);
        answer.midi = std::move(result.midiBytes);
    } catch (const std::bad_alloc&) {
        // Drops a partly built answer first, which also gives its memory back before the short one
        // is written.
        answer = WebConversion();
        try {
            answer.json = failureJson(kOutOfMemory, division, format);
        } catch (const std::bad_alloc&) {
            answer.json = "{\"status\":1,\"log\":\"out of memory\\n\"}";
        }
    }
    // The file's messages are gone with the result: their blocks go back to
    // the heap for whatever the next conversion needs.
    messagestorage::releaseUnusedBlocks();
    return answer;
}

std::string midiToTsnJson(const unsigned char* bytes, size_t size) {
    // Declared outside the first try, so that the copied file and the Midi are gone by the time
    // the answer is written.
    Midi2tsnResult result;
    try {
        // Checked before the bytes are copied, so an oversized file costs no further memory. In
        // the message, the shift by 20 divides by 1,048,576.
        if (size > kMidi2tsnMaxFileBytes) {
            result.error = "the file is larger than " +
                           std::to_string(kMidi2tsnMaxFileBytes >> 20) +
                           " MB, more than a score of it could be read";
        } else {
            MemoryFileIO file(std::vector<unsigned char>(bytes, bytes + size));
            Midi midi;
            file >> midi;
            result = midiToTsn(midi, Midi2tsnOptions());
        }
    } catch (const Exception& e) {
        // Whatever the failed attempt left in result is thrown away, so that no old text or
        // warnings go out beside the error.
        result = Midi2tsnResult();
        result.error = midiReadFailure(e.id());
    } catch (const std::bad_alloc&) {
        result = Midi2tsnResult();
        result.error = kOutOfMemory;
    }
    try {
        JsonWriter w;
        w.beginObject();
        w.key("status").value(result.ok ? 0 : 1);
        w.key("text").value(result.ok ? result.tsn : std::string());
        w.key("message").value(result.ok ? std::string() : result.error);
        w.key("warnings").beginArray();
        for (const std::string& warning : result.warnings) {
            w.value(warning);
        }
        w.endArray().endObject();
        messagestorage::releaseUnusedBlocks();
        return w.text();
    } catch (const std::bad_alloc&) {
        return "{\"status\":1,\"text\":\"\",\"message\":\"out of memory\",\"warnings\":[]}";
    }
}

std::string musicXmlForPage(const std::string& score, const std::string& settingsJson) {
    // The writer stands outside the try, because the handlers and the shared endObject() at the
    // end use it too. The answer holds either error, or xml with warnings.
    JsonWriter w;
    w.beginObject();
    try {
        if (score.size() > kMaxPageScoreBytes) {
            w.key("error").value(scoreTooLong(score.size())).endObject();
            return w.takeText();
        }
        notation::NotationSettings notationSettings;
        notationSettings.writer.software = "TSN Playground";
        // The conversion beside it says the expander's warnings.
        notationSettings.expanderWarnings = false;
        std::vector<std::string> options;
        std::string error;
        // The settings that shape the notation (the channels the sequences
        // take, the tempo until the first mark) as the conversion reads them;
        // what the options say about themselves the conversion shows.
        if (settingsToOptions(settingsJson, options, error)) {
            // When the settings cannot be read, the notation keeps its own defaults, and the error
            // text goes unused here.
            const ConversionSettings settings = settingsAskedFor(options);
            for (int c = 0; c < 16; ++c) {
                notationSettings.channelUsage[c] = settings.channelUsage[c];
            }
            notationSettings.writer.defaultTempo = settings.defaultTempo;
        }
        const notation::NotationResult result =
            notation::convertToMusicXml(score, notationSettings);
        // The reader's messages are the conversion's; here only what the
        // sheet music cannot show as written.
        std::string warnings;
        for (const MessageRecord& m : result.messages) {
            if (m.kind == "notation") {
                warnings += m.message;
            }
        }
        if (result.musicXml.empty()) {
            w.key("error").value("the score could not be read");
        } else {
            w.key("xml").value(result.musicXml).key("warnings").value(warnings);
        }
    } catch (const std::bad_alloc&) {
        // The old writer may have stopped in the middle of a member, so a new one begins the
        // object again; the endObject() below closes it.
        w = JsonWriter();
        w.beginObject().key("error").value(kOutOfMemory);
    } catch (const std::exception& e) {
        // std::bad_alloc is itself a std::exception, so its handler has to stand before this one,
        // which passes on what other exceptions say.
        w = JsonWriter();
        w.beginObject().key("error").value(e.what());
    }
    w.endObject();
    return w.takeText();
}
