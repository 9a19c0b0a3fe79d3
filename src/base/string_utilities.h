// Text helpers of the writers, the model tables and the diagram code:
// substrings, formatted text, 1-based searches, insertion and trimming,
// and the numbers of the words of data tables.
// Results are returned as strings, so any number of them can be used
// together.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// length characters of text from the 1-based position start (fewer at the
// end of the text; empty when the text is shorter than start).
std::string substring(std::string_view text, std::size_t start, std::size_t length);

// printf-style formatting, of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1-based position of the first occurrence, 0 when absent.
std::size_t find_substring(std::string_view text, std::string_view piece);
std::size_t find_character(std::string_view text, char c);

// Inserts piece so that it begins at the 1-based position (1 puts it in
// front, length + 1 appends it).
void insert_text(std::string& text, std::string_view piece, std::size_t position);

// Removes from both ends everything that is not a letter, digit or punctuation.
std::string& trim(std::string& text);

// The whole word as a finite decimal number (a leading "+" allowed), or
// nothing: data tables give no partial numbers.
std::optional<double> number_in(std::string_view word);
// The whole word as a whole number, or nothing.
std::optional<long> whole_number_in(std::string_view word);

// The words of a line of a data table, split at any run of the separators
// (blanks, tabs and the carriage return of a file written elsewhere).
std::vector<std::string_view> words_of(std::string_view line, std::string_view separators = " \t\r");
