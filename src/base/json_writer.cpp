// The JSON writer (see json_writer.h).
#include "base/json_writer.h"

#include <cmath>
#include <cstdio>

// Appends JSON text piece by piece, deciding on commas and indentation in one place. Values, keys
// and opening brackets all pass through before_value, which reads after_key_ to see whether the
// value stays on its key's line, and the top of filled_ to see whether a comma is due. open pushes
// an entry for the new level and close pops it, so the calls must be properly nested.
std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\b': quoted += "\\b"; break;
        case '\f': quoted += "\\f"; break;
        default:
            if (byte < 0x20 || byte >= 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty()) return;
    if (filled_.back()) text_ += ',';
    filled_.back() = true;
    text_ += '\n';
    text_.append(2 * filled_.size(), ' ');
}

void JsonWriter::open(char bracket) {
    // Must come before the push: the bracket is itself a member of the enclosing level and takes
    // its comma and indentation from there.
    before_value();
    text_ += bracket;
    filled_.push_back(false);
}

void JsonWriter::close(char bracket) {
    const bool filled = filled_.back();
    filled_.pop_back();
    // An empty object or array closes on the same line, as {} or [].
    if (filled) {
        text_ += '\n';
        text_.append(2 * filled_.size(), ' ');
    }
    text_ += bracket;
    if (filled_.empty()) text_ += '\n';
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    text_ += json_string(name) + ": ";
    after_key_ = true;
}

void JsonWriter::value(double number) {
    before_value();
    if (!std::isfinite(number)) {
        text_ += "null";
        return;
    }
    char written[32];
    std::snprintf(written, sizeof written, "%.17g", number);
    text_ += written;
}

void JsonWriter::value(long number) {
    before_value();
    text_ += std::to_string(number);
}

void JsonWriter::value(bool truth) {
    before_value();
    text_ += truth ? "true" : "false";
}

void JsonWriter::value(std::string_view text) {
    before_value();
    text_ += json_string(text);
}

void JsonWriter::null() {
    before_value();
    text_ += "null";
}

void JsonWriter::number_array(std::string_view name, const std::vector<double>& numbers) {
    key(name);
    begin_array();
    for (const double v : numbers) value(v);
    end_array();
}
