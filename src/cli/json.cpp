/*
 * Turns text into JSON string literals and writes JSON to an output stream as calls arrive, with
 * nothing buffered. Both escapers pass each unit through putEscaped: jsonString treats each byte
 * as a code point, and jsonTextString decodes UTF-8 and then escapes its UTF-16 units. JsonWriter
 * keeps one "nothing written yet" flag per open container, starting with one for the top level.
 * Every write goes through key(), which places the comma, so each begin call must be matched by an
 * end call.
 */
#include "cli/json.h"

#include "util/unicode.h"

namespace df::cli {

namespace {

// One character: a quote or backslash escaped, printable ASCII as it is,
// any other as \uXXXX.
void putEscaped(std::string& s, unsigned u) {
    static const char* hex = "0123456789abcdef";
    if (u == '"' || u == '\\') {
        s += '\\';
        s += static_cast<char>(u);
    } else if (u >= 0x20 && u < 0x7F) {
        s += static_cast<char>(u);
    } else {
        s += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) s += hex[(u >> shift) & 15];
    }
}

}  // namespace

std::string jsonString(const std::string& bytes) {
    std::string s = "\"";
    // The cast to unsigned char makes bytes 0x80 to 0xFF into 128 to 255 rather than negative
    // values.
    for (char ch : bytes) putEscaped(s, static_cast<unsigned char>(ch));
    return s + "\"";
}

std::string jsonTextString(const std::string& utf8) {
    std::string s = "\"";
    for (char16_t u : encodeUtf16(decodeUtf8(utf8))) putEscaped(s, u);
    return s + "\"";
}

void JsonWriter::key(const char* k) {
    // Every item after the first in the open container gets a leading comma.
    if (!first_.back()) out_ << ",";
    first_.back() = false;
    // The key is null for array elements and for the top-level value, so those get no key.
    if (k) out_ << jsonString(k) << ":";
}

JsonWriter& JsonWriter::beginObject(const char* k) {
    key(k);
    out_ << "{";
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    first_.pop_back();
    out_ << "}";
    return *this;
}

JsonWriter& JsonWriter::beginArray(const char* k) {
    key(k);
    out_ << "[";
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    first_.pop_back();
    out_ << "]";
    return *this;
}

JsonWriter& JsonWriter::field(const char* k, const std::string& v) {
    key(k);
    out_ << jsonString(v);
    return *this;
}

JsonWriter& JsonWriter::textField(const char* k, const std::string& utf8) {
    key(k);
    out_ << jsonTextString(utf8);
    return *this;
}

JsonWriter& JsonWriter::field(const char* k, std::int64_t v) {
    key(k);
    out_ << v;
    return *this;
}

JsonWriter& JsonWriter::field(const char* k, bool v) {
    key(k);
    out_ << (v ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null(const char* k) {
    key(k);
    out_ << "null";
    return *this;
}

JsonWriter& JsonWriter::value(const std::string& v) { return field(nullptr, v); }
JsonWriter& JsonWriter::value(std::int64_t v) { return field(nullptr, v); }

}  // namespace df::cli
