#include "notation/Notation.h"

#include "expand/ChordTrack.h"
#include "expand/ScoreExpander.h"
#include "notation/ScoreBuilder.h"
#include "reader/Reader.h"

#include <memory>

namespace notation {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file)
            std::fclose(file);
    }
};

// The reader's streams as the notation's reading needs them, back to
// standard output and no listener when it ends.
struct ReaderStreams {
    ReaderStreams(std::FILE* messages, Diagnostics::Listener listener) {
        if (messages == nullptr) {
            // Nowhere to print: a scratch file takes the text.
            scratch_.reset(std::tmpfile());
            messages = scratch_.get();
        }
        if (messages)
            setMessageStream(messages);
        diagnostics().setLogWriter(nullptr);
        diagnostics().setListener(std::move(listener));
    }
    ~ReaderStreams() {
        setMessageStream(stdout);
        diagnostics().setListener(nullptr);
        diagnostics().setLogWriter(nullptr);
    }
    ReaderStreams(const ReaderStreams&) = delete;
    ReaderStreams& operator=(const ReaderStreams&) = delete;

private:
    std::unique_ptr<std::FILE, FileCloser> scratch_;
};

int readOnce(const char* fileName, const std::string* text, const NotationSettings& settings,
             Score& score, const NotationWarn& warn, bool writeOutRepeats) {
    ScoreBuilder builder(score, warn, settings.channelUsage, writeOutRepeats);
    builder.passExpanderWarnings(settings.expanderWarnings);
    // Swing stays as written, for the page to show it; so do repeats and
    // their endings unless they are written out.
    ScoreExpander::Options options;
    options.writeOutRepeats = writeOutRepeats;
    options.applySwing = false;
    ScoreExpander expander(builder, options);
    // Chord symbols stay symbols, for the harmony above the staff.
    ChordTrack::Options chordOptions;
    chordOptions.playSymbols = false;
    ChordTrack chords(expander, chordOptions);
    const int result = fileName != nullptr ? parseFile(fileName, chords)
                                           : parseText(text->data(), text->size(), chords);
    builder.finish();
    return result;
}

// Reads the score with its repeats as repeat signs, or, when its parts
// repeat differently, once more with every repeat written out. The
// warnings are those of the reading that counts.
int read(const char* fileName, const std::string* text, const NotationSettings& settings,
         Score& score, const NotationWarn& warn, const std::function<void()>& again) {
    std::vector<std::string> warnings;
    auto keep = [&warnings](const std::string& w) { warnings.push_back(w); };
    int result = readOnce(fileName, text, settings, score, keep, false);
    if (score.repeatsDiffer || score.repeatsNest) {
        const std::string why =
            score.repeatsNest ? "Warning: a repeat inside a repeat cannot be shown with repeat "
                                "signs, so the repeats are written out\n"
                              : "Warning: the sequences repeat differently, so the repeats are "
                                "written out\n";
        warnings.clear();
        if (again)
            again();
        result = readOnce(fileName, text, settings, score, keep, true);
        warnings.insert(warnings.begin(), why);
    }
    for (const std::string& w : warnings)
        warn(w);
    return result;
}

} // namespace

int readScore(const char* fileName, const std::string* text, const NotationSettings& settings,
              Score& score, std::FILE* messages, const NotationWarn& warn) {
    const ReaderStreams streams(messages, nullptr);
    return read(fileName, text, settings, score, warn, nullptr);
}

NotationResult convertToMusicXml(const std::string& text, const NotationSettings& settings) {
    NotationResult result;
    Score score;
    {
        const ReaderStreams streams(
            nullptr, [&result](const MessageRecord& m) { result.messages.push_back(m); });
        auto warn = [&result](const std::string& message) {
            MessageRecord m;
            m.stream = MessageStream::Log;
            m.kind = "notation";
            m.message = message;
            m.place = notePlace();
            result.messages.push_back(m);
        };
        // The reader's log messages (bar checks) are the translation's to
        // give; here they are kept with the others.
        diagnostics().setLogWriter([](const std::string&) {});
        result.parseResult =
            read(nullptr, &text, settings, score, warn, [&result]() { result.messages.clear(); });
    }
    auto warn = [&result](const std::string& message) {
        MessageRecord m;
        m.stream = MessageStream::Log;
        m.kind = "notation";
        m.message = message;
        result.messages.push_back(m);
    };
    if (result.parseResult != -1)
        result.musicXml = musicXmlText(score, settings.writer, warn);
    return result;
}

} // namespace notation
