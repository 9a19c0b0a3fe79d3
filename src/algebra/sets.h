// Small integer sets of the diagram code: SmallSet for 0..15 in one word,
// ByteSet for 0..255 (Lorentz indices, vertex and momentum numbers).
// An element outside the range is an internal programming error.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

// Bit k set for element k.
struct SmallSet {
    std::uint32_t bits = 0;
    bool operator==(const SmallSet&) const = default;
};

struct ByteSet {
    std::bitset<256> members;
    bool operator==(const ByteSet&) const = default;
};

// The set of the listed elements, each 0..15.
SmallSet setof(std::initializer_list<int> elements);
bool in_setof(int k, SmallSet s);

// The set of the listed elements, each 0..255; the pair -2, n after an
// element e adds every element from e to n: setofb({1, -2, 4, 9}) is
// {1, 2, 3, 4, 9}.
ByteSet setofb(std::initializer_list<int> elements);
bool in_setofb(int k, const ByteSet& s);

ByteSet setofb_union(const ByteSet& a, const ByteSet& b);
ByteSet setofb_intersection(const ByteSet& a, const ByteSet& b);
ByteSet setofb_difference(const ByteSet& a, const ByteSet& b);  // a and not b
bool setofb_empty(const ByteSet& s);

// The members as "%d " each, with one more blank after each group of 64
// possible elements, ended by a newline.
std::string setofb_text(const ByteSet& s);
