// A small JSON writer for the --json output: objects and arrays written as
// they come, commas placed by the writer.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace df::cli {

// A JSON string literal. Disk names are bytes in the disk system's own
// character set: bytes 0x80 to 0xFF are written as \u0080 to \u00FF (each
// byte as the code point of its value), so the output is always valid JSON.
std::string jsonString(const std::string& bytes);
// A JSON string literal of UTF-8 text (a long name): every character
// outside printable ASCII as \uXXXX escapes of its UTF-16 code units.
std::string jsonTextString(const std::string& utf8);

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}
    ~JsonWriter() { out_ << "\n"; }

    JsonWriter& beginObject(const char* key = nullptr);
    JsonWriter& endObject();
    JsonWriter& beginArray(const char* key = nullptr);
    JsonWriter& endArray();
    JsonWriter& field(const char* key, const std::string& v);
    JsonWriter& field(const char* key, const char* v) { return field(key, std::string(v)); }
    // UTF-8 text, as jsonTextString writes it.
    JsonWriter& textField(const char* key, const std::string& utf8);
    JsonWriter& field(const char* key, std::int64_t v);
    JsonWriter& field(const char* key, int v) { return field(key, static_cast<std::int64_t>(v)); }
    JsonWriter& field(const char* key, unsigned v) { return field(key, static_cast<std::int64_t>(v)); }
    JsonWriter& field(const char* key, bool v);
    JsonWriter& null(const char* key);
    // A value in an array.
    JsonWriter& value(const std::string& v);
    JsonWriter& value(std::int64_t v);

private:
    void key(const char* k);
    std::ostream& out_;
    std::vector<bool> first_{true};
};

}  // namespace df::cli
