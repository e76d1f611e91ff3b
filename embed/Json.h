// Just enough JSON for the web glue: a writer that escapes every string it
// is given, and a reader of the settings object the page sends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the object being written.
    JsonWriter& key(const char* name);
    JsonWriter& value(const std::string& text);
    JsonWriter& value(const char* text);
    JsonWriter& value(int64_t number);
    JsonWriter& value(uint64_t number);
    JsonWriter& value(int number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // A parsed value written back, numbers as they were written.
    JsonWriter& value(const struct JsonValue& parsed);

    const std::string& text() const { return text_; }
    // The text written, handed over: the writer is empty afterwards.
    std::string takeText() { return std::move(text_); }
    // Room for a text of about that many bytes, so that a long answer is
    // not copied as it grows.
    void reserve(size_t bytes) { text_.reserve(bytes); }

private:
    // Before every value: the comma that separates it from the one before.
    void separate();

    std::string text_;
    // One entry per open object or array: true until it has a member.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

// A parsed JSON value. Numbers keep the text they were written as, so that
// they reach the option interpreter exactly as typed.
struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool flag = false;
    std::string text; // number or string
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member of an object of that name, or nullptr.
    const JsonValue* member(const char* name) const;
};

// Parses text; false, with a message naming the place, when it is no JSON
// value or nests deeper than 64 levels.
bool parseJson(const std::string& text, JsonValue& value, std::string& error);
