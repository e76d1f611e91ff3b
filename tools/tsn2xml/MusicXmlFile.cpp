#include "tools/tsn2xml/MusicXmlFile.h"

#include "base/Exception.h"
#include "io/OutputFile.h"
#include "io/Platform.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The document goes into the file in pieces of a megabyte, stored by a
// second thread while the writer makes the next piece: for a large score
// the system's copying of the bytes into the file takes about as long as
// making them. Without a second thread the pieces are stored in turn.
class PieceStore {
public:
    explicit PieceStore(std::FILE* file) : file_(file) {
        current_.reserve(kPiece + (1 << 16));
        try {
            thread_ = std::thread([this]() { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: each piece is stored when it is full.
        }
    }
    ~PieceStore() { stop(); }
    PieceStore(const PieceStore&) = delete;
    PieceStore& operator=(const PieceStore&) = delete;

    void add(const char* data, std::size_t size) {
        current_.append(data, size);
        if (current_.size() >= kPiece)
            handOn();
    }
    // Stores what is left; true when every byte was stored.
    bool finish() {
        if (!current_.empty())
            handOn();
        stop();
        return whole_;
    }

private:
    static constexpr std::size_t kPiece = std::size_t(1) << 20;

    void store(const std::string& piece) {
        whole_ = whole_ && std::fwrite(piece.data(), 1, piece.size(), file_) == piece.size();
    }
    void handOn() {
        if (!thread_.joinable()) {
            store(current_);
            current_.clear();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this]() { return waiting_.empty(); });
        // The piece changes places with the empty one the thread left.
        waiting_.swap(current_);
        changed_.notify_all();
    }
    void run() {
        std::string writing;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this]() { return !waiting_.empty() || done_; });
                if (waiting_.empty())
                    return;
                writing.swap(waiting_);
                changed_.notify_all();
            }
            store(writing);
            writing.clear();
        }
    }
    void stop() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    std::FILE* file_;
    std::string current_; // being made
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string waiting_; // full, for the thread to store
    bool done_ = false;
    bool whole_ = true; // written by the thread while it runs, read after it ends
    std::thread thread_;
};

} // namespace

void writeMusicXmlFile(const notation::Score& score, const notation::WriterSettings& settings,
                       const std::string& name, const notation::WarningSink& warn) {
    OutputFile output(name);
    if (!output.seekable()) {
        // A pipe or a device gets the document whole, front to back.
        output.write(notation::musicXmlText(score, settings, warn));
        return;
    }
    // A temporary file takes the document as it is written, in pieces.
    PieceStore pieces(output.file());
    notation::writeMusicXml(
        score, settings, [&pieces](const char* data, std::size_t size) { pieces.add(data, size); },
        warn);
    if (!pieces.finish())
        throw Exception(ErrorId::IncompleteWrite);
    // ID 2 also when the last bytes cannot be stored.
    output.commit();
}
