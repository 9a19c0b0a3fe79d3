// A small JSON writer: objects, arrays, keys and values appended to a text
// with two-blank indentation.  Numbers are written with 17 significant
// digits ("%.17g"), which read back to the same double; a number that is
// not finite has no JSON form and is written as null.  Strings are escaped:
// the quote, the backslash and control codes, and bytes from 128 up taken
// as Latin-1 characters (\u00XX), so the text is always valid JSON.
// Offers JsonWriter and json_string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next value inside an object.
    void key(std::string_view name);

    void value(double number);
    void value(long number);
    void value(int number) { value(static_cast<long>(number)); }
    void value(bool truth);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void null();

    // A key and its value at once.
    template <class Value>
    void field(std::string_view name, const Value& v) {
        key(name);
        value(v);
    }
    void number_array(std::string_view name, const std::vector<double>& numbers);

    // The document so far, ended by a line end once the outermost value is closed.
    const std::string& text() const { return text_; }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);

    std::string text_;
    // One entry per open object or array: whether it holds a member yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

// The text as a JSON string literal, quotes included.
std::string json_string(std::string_view text);
