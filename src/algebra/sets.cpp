// Building and combining SmallSet and ByteSet values, with the range checks
// on every element.
#include "algebra/sets.h"

#include "base/internal_error.h"

namespace {

// Builds sets of small integers from lists and checks each number against the set's range, 0 to 15
// for SmallSet and 0 to 255 for ByteSet, before it is used as a bit position. In a setofb list
// this marker stands between the two ends of a range; being negative, it can never be mistaken for
// an element.
constexpr int range_marker = -2;

void check_element(int k, int largest, const char* operation) {
    if (k < 0 || k > largest) internal_error(operation, "set element outside its range");
}

}  // namespace

SmallSet setof(std::initializer_list<int> elements) {
    SmallSet s;
    for (int k : elements) {
        check_element(k, 15, "setof");
        s.bits |= 1u << k;
    }
    return s;
}

bool in_setof(int k, SmallSet s) {
    check_element(k, 15, "in_setof");
    return (s.bits >> k) & 1u;
}

ByteSet setofb(std::initializer_list<int> elements) {
    ByteSet s;
    // The last single element, which may become the lower end of a range; -1 means there is none.
    int previous = -1;
    for (auto e = elements.begin(); e != elements.end(); ++e) {
        if (*e == range_marker) {
            // The increment steps from the marker to the upper end. In {1, range_marker, 5} the 1
            // is already stored and the loop below sets 1 to 5; with a smaller upper end it adds
            // nothing.
            if (previous < 0 || ++e == elements.end()) internal_error("setofb", "range without both ends");
            check_element(*e, 255, "setofb");
            for (int k = previous; k <= *e; ++k) s.members.set(static_cast<std::size_t>(k));
            // An upper end cannot also open the next range, so a marker right after a range is an
            // error.
            previous = -1;
            continue;
        }
        check_element(*e, 255, "setofb");
        s.members.set(static_cast<std::size_t>(*e));
        previous = *e;
    }
    return s;
}

bool in_setofb(int k, const ByteSet& s) {
    check_element(k, 255, "in_setofb");
    return s.members.test(static_cast<std::size_t>(k));
}

ByteSet setofb_union(const ByteSet& a, const ByteSet& b) { return {a.members | b.members}; }
ByteSet setofb_intersection(const ByteSet& a, const ByteSet& b) { return {a.members & b.members}; }
ByteSet setofb_difference(const ByteSet& a, const ByteSet& b) { return {a.members & ~b.members}; }
bool setofb_empty(const ByteSet& s) { return s.members.none(); }

std::string setofb_text(const ByteSet& s) {
    std::string text;
    for (int k = 0; k < 256; ++k) {
        if (s.members.test(static_cast<std::size_t>(k))) text += std::to_string(k) + " ";
        // An extra blank closes each block of 64 numbers, even an empty one, so the empty set
        // gives four blanks and a newline.
        if (k % 64 == 63) text += " ";
    }
    return text + "\n";
}
