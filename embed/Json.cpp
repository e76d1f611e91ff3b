/*
 * Writes and reads JSON text. The writer appends to a single string, and before a value separate()
 * decides from the stack empty_ and the flag afterKey_ whether a comma is due, so calls must come
 * in document order. The reader is a recursive descent over one shared position, which stays where
 * reading stopped and so gives the place in the error message. Both sides agree on lone
 * surrogates: the reader stores one as three bytes, and the writer turns these back into the
 * escape.
 */
#include "embed/Json.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

// separate() must run before the push: it settles the comma in the enclosing container, not in the
// new one.
JsonWriter& JsonWriter::beginObject() {
    separate();
    text_ += '{';
    empty_.push_back(true);
    return *this;
}

// A begin call must have come before, or pop_back() has nothing to remove. The enclosing container
// already counted this one when it began.
JsonWriter& JsonWriter::endObject() {
    text_ += '}';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    text_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    text_ += ']';
    empty_.pop_back();
    return *this;
}

// The name goes through value(), which gives it its comma and escapes; afterKey_ then keeps a
// comma away from the value that follows.
JsonWriter& JsonWriter::key(const char* name) {
    value(name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

// In [1,2] the entry on the stack is true at 1, which is written bare and turns it false, so 2
// gets a comma first.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) {
            text_ += ',';
        }
        empty_.back() = false;
    }
}

namespace {

// The number of bytes of the UTF-8 character that begins at s[i] when it is
// one of two to four bytes (its code point in code), 0 when the bytes there
// begin no character.
std::size_t utf8Character(const std::string& s, std::size_t i, uint32_t& code) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // C0 and C1 could begin only overlong forms and F5 upwards only code points above 10FFFF, so
    // they count as no lead byte, as does a continuation byte.
    const std::size_t n = lead >= 0xC2 && lead < 0xE0   ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    if (n == 0 || i + n > s.size()) {
        return 0;
    }
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. E2 82 AC thus starts at 2 and becomes 0x20AC.
    code = lead & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (c & 0x3Fu);
    }
    // Indexed by length, this refuses a code point written in more bytes than it needs: E0 80 80
    // gives 0, below 0x800. Surrogates pass, because value() treats them itself.
    static const uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code >= kLowest[n] && code <= 0x10FFFF ? n : 0;
}

} // namespace

JsonWriter& JsonWriter::value(const std::string& s) {
    separate();
    text_ += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            text_ += "\\\"";
            break;
        case '\\':
            text_ += "\\\\";
            break;
        case '\n':
            text_ += "\\n";
            break;
        case '\t':
            text_ += "\\t";
            break;
        case '\r':
            text_ += "\\r";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                text_ += escaped;
            } else if (u < 0x80) {
                text_ += c;
            } else {
                // JSON is UTF-8: a character passes as it is; a lone
                // surrogate (what an escape of one was read as) is written as
                // that escape again, and a byte that begins no character as
                // the replacement character.
                uint32_t code = 0;
                const std::size_t n = utf8Character(s, i, code);
                if (n == 3 && code >= 0xD800 && code < 0xE000) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
                    text_ += escaped;
                } else if (n > 0) {
                    text_.append(s, i, n);
                } else {
                    text_ += "\xEF\xBF\xBD";
                }
                // The loop adds one itself, hence n - 1. A bad byte is passed alone: E2 82 at the
                // end of the text gives two replacement characters.
                i += n > 0 ? n - 1 : 0;
            }
        }
    }
    text_ += '"';
    return *this;
}

// Without this overload a string literal would pick value(bool), since a pointer converts to bool
// ahead of a user-defined conversion to std::string.
JsonWriter& JsonWriter::value(const char* s) {
    return value(std::string(s));
}

JsonWriter& JsonWriter::value(int64_t number) {
    separate();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, number);
    text_ += digits;
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t number) {
    separate();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRIu64, number);
    text_ += digits;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    text_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    text_ += "null";
    return *this;
}

// Items and members call back into this function; members go out in the order they were read,
// duplicates included.
JsonWriter& JsonWriter::value(const JsonValue& parsed) {
    switch (parsed.kind) {
    case JsonValue::Kind::null:
        return null();
    case JsonValue::Kind::boolean:
        return value(parsed.flag);
    case JsonValue::Kind::number:
        // The text goes out unquoted, so 1.50 stays 1.50; as no other value() is called, the comma
        // has to be settled here.
        separate();
        text_ += parsed.text;
        return *this;
    case JsonValue::Kind::string:
        return value(parsed.text);
    case JsonValue::Kind::array:
        beginArray();
        for (const JsonValue& item : parsed.items) {
            value(item);
        }
        return endArray();
    case JsonValue::Kind::object:
        beginObject();
        for (const auto& member : parsed.members) {
            key(member.first.c_str()).value(member.second);
        }
        return endObject();
    }
    return *this;
}

// The search follows the order of the text, so the first of two equal names wins.
const JsonValue* JsonValue::member(const char* name) const {
    for (const auto& m : members) {
        if (m.first == name) {
            return &m.second;
        }
    }
    return nullptr;
}

namespace {

// The outermost value has depth 0; one at depth 64 is still read and one at 65 is refused, which
// bounds the recursion.
constexpr int kMaxDepth = 64;

// The text is held by reference and must outlive the parser.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    bool parse(JsonValue& value, std::string& error) {
        // Anything but space after the value is an error: "1 2" stops with the position at 2,
        // counted from 0, which the message names.
        const bool ok = parseValue(value, 0) && (skipSpace(), pos_ == text_.size());
        if (!ok) {
            error = "no valid JSON (at char " + std::to_string(pos_) + ")";
        }
        return ok;
    }

private:
    void skipSpace() {
        // strchr also finds the terminator of its list, so a zero byte in the text has to be
        // excluded separately.
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr &&
               text_[pos_] != '\0') {
            ++pos_;
        }
    }

    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        // compare() stops at the end of the text, so a cut-off word fails to match. Without a
        // match the position stays, and callers can try another word.
        if (text_.compare(pos_, n, word) != 0) {
            return false;
        }
        pos_ += n;
        return true;
    }

    bool parseValue(JsonValue& v, int depth) {
        if (depth > kMaxDepth) {
            return false;
        }
        skipSpace();
        if (pos_ >= text_.size()) {
            return false;
        }
        const char c = text_[pos_];
        if (c == '{') {
            return parseObject(v, depth);
        }
        if (c == '[') {
            return parseArray(v, depth);
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::string;
            return parseString(v.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Kind::number;
            const size_t start = pos_;
            while (pos_ < text_.size() && std::strchr("+-.eE0123456789", text_[pos_]) != nullptr &&
                   text_[pos_] != '\0') {
                ++pos_;
            }
            v.text = text_.substr(start, pos_ - start);
            return true;
        }
        if (literal("true") || literal("false")) {
            v.kind = JsonValue::Kind::boolean;
            v.flag = c == 't';
            return true;
        }
        v.kind = JsonValue::Kind::null;
        return literal("null");
    }

    bool parseObject(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::object;
        ++pos_;
        skipSpace();
        // The empty object is settled before the loop, since after a comma the loop demands
        // another name: {"a":1,} fails.
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string name;
            if (pos_ >= text_.size() || text_[pos_] != '"' || !parseString(name)) {
                return false;
            }
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') {
                return false;
            }
            ++pos_;
            // The member is added first and its value parsed in place, so a nested tree is not
            // built elsewhere and copied.
            v.members.emplace_back(name, JsonValue());
            if (!parseValue(v.members.back().second, depth + 1)) {
                return false;
            }
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return false;
        }
    }

    bool parseArray(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::array;
        ++pos_;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            v.items.emplace_back();
            if (!parseValue(v.items.back(), depth + 1)) {
                return false;
            }
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return false;
        }
    }

    // A string from its opening quote; \uXXXX escapes become UTF-8 (a
    // surrogate pair as one character).
    bool parseString(std::string& out) {
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                return false;
            }
            const char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = 0;
                if (!hex4(code)) {
                    return false;
                }
                if (code >= 0xD800 && code < 0xDC00 && literal("\\u")) {
                    uint32_t low = 0;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Each digit shifts the earlier ones up by four bits, so code must be 0 on entry: 00e9 gives
    // 0xE9.
    bool hex4(uint32_t& code) {
        if (pos_ + 4 > text_.size()) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<uint32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // 0xE9 falls under the second case and becomes C3 A9. Surrogates take the three-byte form,
    // which the writer recognises.
    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
};

} // namespace

bool parseJson(const std::string& text, JsonValue& value, std::string& error) {
    // A value used before would otherwise keep its old items and members, as the parser appends.
    // After a failure it holds what was read up to the error.
    value = JsonValue();
    return JsonParser(text).parse(value, error);
}
