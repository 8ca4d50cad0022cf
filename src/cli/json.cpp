#include "cli/json.h"

namespace df::cli {

std::string jsonString(const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string s = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            s += "\\u00";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

void JsonWriter::key(const char* k) {
    if (!first_.back()) out_ << ",";
    first_.back() = false;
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
