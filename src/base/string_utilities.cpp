// Substrings, formatting, searching and insertion on strings, counted from 1,
// and trimming.
#include "base/string_utilities.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/internal_error.h"

std::string substring(std::string_view text, std::size_t start, std::size_t length) {
    if (start < 1) internal_error("substring", "start position below 1");
    // A start beyond the last character is an ordinary empty result, whereas 0 is a caller's
    // mistake. From "abcdef", start 3 and length 2 give "cd".
    if (text.size() < start) return {};
    return std::string(text.substr(start - 1, length));
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // The extra byte is the terminating zero, which lands on the string's own terminator. A failed
    // measurement (negative length) leaves an empty text.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::size_t find_substring(std::string_view text, std::string_view piece) {
    std::size_t at = text.find(piece);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t find_character(std::string_view text, char c) {
    std::size_t at = text.find(c);
    return at == std::string_view::npos ? 0 : at + 1;
}

void insert_text(std::string& text, std::string_view piece, std::size_t position) {
    if (position < 1 || position > text.size() + 1) internal_error("insert_text", "position outside the text");
    text.insert(position - 1, piece);
}

std::string& trim(std::string& text) {
    auto shown = [](char c) { return std::isgraph(static_cast<unsigned char>(c)) != 0; };
    auto first = std::find_if(text.begin(), text.end(), shown);
    // base() points just past the last shown character. When there is none, first is the end and
    // last the beginning, which gives the empty string.
    auto last = std::find_if(text.rbegin(), text.rend(), shown).base();
    text = first < last ? std::string(first, last) : std::string();
    return text;
}

std::optional<double> number_in(std::string_view word) {
    // from_chars takes a minus sign but no plus.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    double value = 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    // "12x" stops before the end of the word and is refused; from_chars also reads "inf" and
    // "nan", hence the finite test.
    if (failure != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Unlike number_in this strips no plus sign, so "+5" gives nothing, as does a number too large for
// long.
std::optional<long> whole_number_in(std::string_view word) {
    long value = 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (failure != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The words are views into line and are valid only as long as its characters are.
std::vector<std::string_view> words_of(std::string_view line, std::string_view separators) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(separators, at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(separators, at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}
