// Merging, copying and coefficient arithmetic of tensor polynomials.
#include "algebra/tensor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "algebra/canonical_form.h"
#include "algebra/node_pool.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

// Keeps tensor polynomials as linked lists of pool nodes, each a header with two coefficient
// polynomials followed directly by its payload words. tensor_term makes single terms, and
// tensor_add merges sorted lists by relinking their nodes. The coefficient operations leave
// payloads alone, so the order of terms survives and only vanished terms have to be dropped.
// Widths come from set_tensor_widths, which must run before terms are made, since tensor_term
// sizes the payload by the pool's node width.
static_assert(sizeof(TensorTerm) == node_header_bytes, "tensor payload must start after the node header");

namespace {

// The first differing word decides, compared as unsigned; a positive result means a comes earlier
// in the list.
int compare_payload(const TensorTerm* a, const TensorTerm* b, unsigned width) {
    for (unsigned w = 0; w < width; ++w)
        if (a->words()[w] != b->words()[w]) return a->words()[w] > b->words()[w] ? 1 : -1;
    return 0;
}

// Sets the header only; the caller must fill the payload.
TensorTerm* new_term(Polynomial re, Polynomial im) { return new (pool_take()) TensorTerm{nullptr, re, im}; }

void free_term(TensorTerm* term) {
    poly_free(term->re);
    poly_free(term->im);
    pool_give_back(term);
}

// Removes, in place, every term that is_zero says has become zero.
template <class Zero>
void drop_terms(TensorPolynomial& t, Zero is_zero) {
    // link points at the pointer that leads to the current term, so the head needs no special
    // case. After a removal it stays put, because it already leads to the next term.
    for (TensorTerm** link = &t; *link;) {
        TensorTerm* term = *link;
        if (is_zero(term)) {
            *link = term->next;
            free_term(term);
        } else {
            link = &term->next;
        }
    }
}

bool vanishes(const TensorTerm* term) { return !term->re && !term->im; }

// The part of the canonical form that operations leaving the payloads
// alone can break: no vanishing term, canonical coefficient polynomials.
bool coefficients_canonical(TensorPolynomial t) {
    for (; t; t = t->next)
        if (vanishes(t) || !is_canonical(t->re) || !is_canonical(t->im)) return false;
    return true;
}

// Both parts of every term replaced by new ones computed from the old; the
// old ones are freed only once both new parts exist.
template <class NewParts>
void replace_parts(TensorPolynomial& t, NewParts make, const char* operation) {
    for (TensorTerm* term = t; term; term = term->next) {
        // Until both parts are made the term keeps its old ones, so an exception from make leaves
        // it intact, though earlier terms are already replaced.
        ScratchPolynomial re, im;
        make(term, re.get(), im.get());
        poly_free(term->re);
        poly_free(term->im);
        term->re = re.release();
        term->im = im.release();
    }
    // Dropped only after the loop, since the new parts of a term may both have become zero.
    drop_terms(t, vanishes);
    expect_canonical([&] { return coefficients_canonical(t); }, operation);
}

}  // namespace

// Rounds L + 2 bytes up to whole words: L = 2 needs 4 bytes and gives 1, L = 3 needs 5 and gives
// 2.
unsigned spinor_width(unsigned longest_string) { return (longest_string + 1) / 4 + 1; }

unsigned index_width(unsigned largest_index, bool levi_civita) {
    // K = 5 gives 2 words, or 3 with the Levi-Civita flag; K = 0 without it is raised to 1.
    return std::max(1u, (largest_index + 3) / 4 + (levi_civita ? 1u : 0u));
}

void set_tensor_widths(unsigned spinor, unsigned index) {
    symbolic.spinor_width = spinor;
    symbolic.index_width = index;
    // Both layouts share the same nodes, so the wider one sets the size.
    pool_require_width(std::max(spinor, index));
}

TensorPolynomial tensor_term(Polynomial re, Polynomial im, std::span<const std::int8_t> payload) {
    if (!re && !im) return nullptr;
    std::size_t bytes = std::size_t{symbolic.pool.payload_words} * 4;
    if (payload.size() > bytes) internal_error("tensor_term", "payload longer than the node width");
    TensorTerm* term = new_term(re, im);
    // The whole payload is cleared, not just the part in use, because comparisons read full words
    // and stray bytes would make equal terms differ.
    std::memset(term->bytes(), 0, bytes);
    std::copy(payload.begin(), payload.end(), term->bytes());
    return term;
}

void tensor_add(TensorPolynomial& a, TensorPolynomial& b, unsigned width) {
    TensorTerm** link = &a;
    while (b) {
        TensorTerm* here = *link;
        // Once a is used up, -1 makes the rest of b be appended. Merging payloads 9, 5 with 7, 5
        // passes 9, inserts 7 before 5, then adds the two 5s; if they cancel, 9, 7 remains.
        int order = here ? compare_payload(here, b, width) : -1;
        if (order > 0) {
            link = &here->next;
        } else if (order < 0) {
            TensorTerm* moved = b;
            b = b->next;
            moved->next = here;
            *link = moved;
            // Steps past the inserted term, as the next one of b has a strictly smaller payload.
            link = &moved->next;
        } else {
            poly_add(here->re, b->re);
            poly_add(here->im, b->im);
            TensorTerm* merged = b;
            b = b->next;
            // Only the node goes back: its polynomials were handed to poly_add.
            pool_give_back(merged);
            if (vanishes(here)) {
                *link = here->next;
                // Both parts are null here, so there are no coefficients left to free.
                pool_give_back(here);
            } else {
                link = &here->next;
            }
        }
    }
    expect_canonical([&] { return is_canonical_tensor(a, width); }, "tensor_add");
}

TensorPolynomial tensor_copy(TensorPolynomial t, unsigned width) {
    TensorPolynomial copy = nullptr;
    TensorTerm** tail = &copy;
    try {
        for (; t; t = t->next) {
            // The scratch objects hold the copies until the new term takes them over, so a failure
            // in the second poly_copy does not lose the first.
            ScratchPolynomial re(poly_copy(t->re));
            ScratchPolynomial im(poly_copy(t->im));
            TensorTerm* term = new_term(re.release(), im.release());
            std::memcpy(term->words(), t->words(), width * sizeof(std::uint32_t));
            *tail = term;
            // new_term sets next to null, so the partial copy is a complete list at each step and
            // the handler below can free it.
            tail = &term->next;
        }
    } catch (...) {
        tensor_free(copy);
        throw;
    }
    return copy;
}

void tensor_free(TensorPolynomial t) {
    while (t) {
        // Read before the node is given back, after which the term must not be touched.
        TensorTerm* next = t->next;
        free_term(t);
        t = next;
    }
}

void tensor_scale(TensorPolynomial& t, std::int64_t k) {
    // Scaling by zero would leave terms with vanishing parts, which the canonical form forbids.
    if (k == 0) {
        tensor_free(t);
        t = nullptr;
        return;
    }
    for (TensorTerm* term = t; term; term = term->next) {
        poly_scale(term->re, k);
        poly_scale(term->im, k);
    }
    expect_canonical([&] { return coefficients_canonical(t); }, "tensor_scale");
}

void tensor_mul_poly(TensorPolynomial& t, Polynomial p) {
    if (!p) {
        tensor_free(t);
        t = nullptr;
        return;
    }
    replace_parts(t, [&](const TensorTerm* term, Polynomial& re, Polynomial& im) {
        re = poly_mul(term->re, p);
        im = poly_mul(term->im, p);
    }, "tensor_mul_poly");
}

void tensor_mul_complex(TensorPolynomial& t, Polynomial re, Polynomial im) {
    if (!re && !im) {
        tensor_free(t);
        t = nullptr;
        return;
    }
    replace_parts(t, [&](const TensorTerm* term, Polynomial& new_re, Polynomial& new_im) {
        new_re = poly_mul(term->re, re);
        ScratchPolynomial b_im(poly_mul(term->im, im));
        // Subtracts by negating and adding. For (2 + 3i)(4 + 5i) the real part is 8 - 15 = -7 and
        // the imaginary part 10 + 12 = 22.
        poly_scale(b_im.get(), -1);
        poly_add(new_re, b_im.get());
        new_im = poly_mul(term->re, im);
        ScratchPolynomial b_re(poly_mul(term->im, re));
        poly_add(new_im, b_re.get());
    }, "tensor_mul_complex");
}

void tensor_real_part(TensorPolynomial& t) {
    for (TensorTerm* term = t; term; term = term->next) {
        poly_free(term->im);
        // Must be null before drop_terms, which tests this pointer and would otherwise free the
        // polynomial again.
        term->im = nullptr;
    }
    drop_terms(t, vanishes);
    expect_canonical([&] { return coefficients_canonical(t); }, "tensor_real_part");
}

bool is_canonical_tensor(TensorPolynomial t, unsigned width) {
    // Strict order also rules out equal payloads; an empty list or a single term passes this loop.
    for (TensorTerm* term = t; term && term->next; term = term->next)
        if (compare_payload(term, term->next, width) <= 0) return false;
    return coefficients_canonical(t);
}
