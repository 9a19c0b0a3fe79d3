// Tensor polynomials: merging by payload with cancellation, complex
// coefficient arithmetic checked through identities, the real part, copies,
// and the widths of spinor strings and index tables.
#include "algebra/tensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "algebra_fixture.h"
#include "algebra/node_pool.h"

namespace {

using namespace algebra_test;

// Index tables of four indices: the payload bytes are the partners of m1..m4.
constexpr unsigned width = 1;
using Payload = std::vector<std::int8_t>;

class Tensors : public AlgebraTest {
protected:
    void SetUp() override {
        AlgebraTest::SetUp();
        use_table({{"a", 8}, {"b", 8}, {"c", 8}, {"p1.p2", 8}}, numbering({"c", "b", "a"}));
        // Two matrices plus two header bytes, and four partner bytes, both take one word. This
        // must agree with the constant width handed to the tensor functions below.
        set_tensor_widths(spinor_width(2), index_width(4, false));
    }

    static TensorPolynomial term(const std::vector<Term>& re, const std::vector<Term>& im, const Payload& payload) {
        return tensor_term(polynomial(re), polynomial(im), payload);
    }

    // Several terms merged into one tensor polynomial.
    static TensorPolynomial tensor(std::vector<TensorPolynomial> terms) {
        TensorPolynomial sum = nullptr;
        // t is the loop's own copy of the pointer. tensor_add takes the term over, so callers must
        // not free or reuse what they pass in.
        for (TensorPolynomial t : terms) tensor_add(sum, t, width);
        return sum;
    }

    static std::vector<Payload> payloads(TensorPolynomial t) {
        std::vector<Payload> all;
        for (; t; t = t->next) all.push_back(Payload(t->bytes(), t->bytes() + 4));
        return all;
    }

    // The result points into t and is valid only as long as t is neither changed nor freed.
    static TensorTerm* find(TensorPolynomial t, const Payload& payload) {
        for (; t; t = t->next)
            if (Payload(t->bytes(), t->bytes() + 4) == payload) return t;
        return nullptr;
    }

    // The lists are walked in step, so the comparison relies on both being in canonical order. The
    // first payload word is the whole payload because width is 1; lists of different length fail
    // at the final check.
    static bool same(TensorPolynomial x, TensorPolynomial y) {
        for (; x && y; x = x->next, y = y->next)
            if (x->words()[0] != y->words()[0] || !poly_equal(x->re, y->re) || !poly_equal(x->im, y->im)) return false;
        return !x && !y;
    }

    // Three index-table terms: (1 + 2a) m1.m2 m3.m4, i b p1.p2 m1.p1 (m2..m4
    // free) and (3c - i a) m1.m3 m2.m4.
    static TensorPolynomial sample() {
        // A positive byte k at position j pairs mj with mk, so {2, 1, 4, 3} names each pair from
        // both sides. A byte of -1 stands for p1 and 0 for a free index.
        return tensor({
            term({{1, {}}, {2, {{"a", 1}}}}, {}, {2, 1, 4, 3}),
            term({}, {{1, {{"b", 1}, {"p1.p2", 1}}}}, {-1, 0, 0, 0}),
            term({{3, {{"c", 1}}}}, {{-1, {{"a", 1}}}}, {3, 4, 1, 2}),
        });
    }
};

TEST_F(Tensors, SumsMergeEqualPayloadsAndDropCancelledTerms) {
    TensorPolynomial t = sample();
    EXPECT_TRUE(is_canonical_tensor(t, width));
    TensorPolynomial other = tensor({
        term({{-1, {}}, {-2, {{"a", 1}}}}, {{1, {{"c", 1}}}}, {2, 1, 4, 3}),  // leaves i c
        term({}, {{-1, {{"b", 1}, {"p1.p2", 1}}}}, {-1, 0, 0, 0}),           // cancels completely
        term({{5, {}}}, {}, {0, 0, 0, 0}),
    });
    tensor_add(t, other, width);
    EXPECT_EQ(other, nullptr);
    EXPECT_TRUE(is_canonical_tensor(t, width));
    // Of the three payloads in t one cancels and one is new, so three remain: i c with m1.m2
    // m3.m4, the untouched m1.m3 m2.m4 term, and 5 with an empty table.
    EXPECT_EQ(payloads(t).size(), 3u);
    EXPECT_EQ(find(t, {-1, 0, 0, 0}), nullptr);
    ASSERT_NE(find(t, {2, 1, 4, 3}), nullptr);
    // A term whose real part vanishes has to stay as long as its imaginary part does not; the
    // vanished part is stored as null.
    EXPECT_EQ(find(t, {2, 1, 4, 3})->re, nullptr);
    EXPECT_EQ(expand(find(t, {2, 1, 4, 3})->im), expanded({{1, {{"c", 1}}}}));
    TensorPolynomial minus = tensor_copy(t, width);
    tensor_scale(minus, -1);
    tensor_add(t, minus, width);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

TEST_F(Tensors, ComplexFactorsObeyTheirIdentities) {
    TensorPolynomial t = sample();
    Polynomial re = polynomial({{2, {{"a", 1}}}, {-1, {}}});
    Polynomial im = polynomial({{3, {{"b", 2}}}});
    Polynomial one = poly_one();

    // i * i = -1
    TensorPolynomial twice_i = tensor_copy(t, width);
    // A null real part and an imaginary part of 1 make the factor i.
    tensor_mul_complex(twice_i, nullptr, one);
    tensor_mul_complex(twice_i, nullptr, one);
    TensorPolynomial minus = tensor_copy(t, width);
    tensor_scale(minus, -1);
    EXPECT_TRUE(same(twice_i, minus));

    // (re + i im)(re - i im) = re^2 + im^2
    TensorPolynomial conjugated = tensor_copy(t, width);
    tensor_mul_complex(conjugated, re, im);
    EXPECT_TRUE(is_canonical_tensor(conjugated, width));
    Polynomial minus_im = poly_copy(im);
    poly_scale(minus_im, -1);
    tensor_mul_complex(conjugated, re, minus_im);
    Polynomial norm = poly_mul(re, re);
    Polynomial im_squared = poly_mul(im, im);
    // im_squared is emptied by this addition, which is why it is missing from the list of
    // polynomials freed at the end.
    poly_add(norm, im_squared);
    TensorPolynomial scaled = tensor_copy(t, width);
    // Here the norm (2a - 1)^2 + 9b^4 is applied as one real factor. Agreement with the two
    // complex steps requires the mixed products re * im to cancel in both parts of each term.
    tensor_mul_poly(scaled, norm);
    EXPECT_TRUE(same(conjugated, scaled));

    for (TensorPolynomial x : {t, twice_i, minus, conjugated, scaled}) tensor_free(x);
    for (Polynomial p : {re, im, one, minus_im, norm}) poly_free(p);
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

TEST_F(Tensors, RealPartDropsImaginaryPartsAndTermsWithoutRealPart) {
    TensorPolynomial t = sample();
    tensor_real_part(t);
    EXPECT_TRUE(is_canonical_tensor(t, width));
    // The i b p1.p2 term is purely imaginary and disappears as a whole, while 3c - i a is reduced
    // to 3c.
    EXPECT_EQ(payloads(t).size(), 2u);
    EXPECT_EQ(find(t, {-1, 0, 0, 0}), nullptr);
    for (TensorTerm* x = t; x; x = x->next) EXPECT_EQ(x->im, nullptr);
    ASSERT_NE(find(t, {3, 4, 1, 2}), nullptr);
    EXPECT_EQ(expand(find(t, {3, 4, 1, 2})->re), expanded({{3, {{"c", 1}}}}));
    tensor_free(t);
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

TEST_F(Tensors, ZeroFactorsFreeEverything) {
    // This unrelated node stays alive throughout, so the expected count is 1: the zeroed tensor
    // must return its own nodes and nothing else.
    Polynomial one = poly_one();
    std::vector<std::function<void(TensorPolynomial&)>> zeroing = {
        [](TensorPolynomial& t) { tensor_scale(t, 0); },
        [](TensorPolynomial& t) { tensor_mul_poly(t, nullptr); },
        [](TensorPolynomial& t) { tensor_mul_complex(t, nullptr, nullptr); },
    };
    for (auto& zero : zeroing) {
        TensorPolynomial t = sample();
        zero(t);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(symbolic.pool.alive, 1u);
    }
    // With both parts zero no term is created, so a zero tensor is null from the start.
    EXPECT_EQ(tensor_term(nullptr, nullptr, Payload{1, 2}), nullptr);
    poly_free(one);
}

TEST_F(Tensors, CopiesStayWhenTheOriginalIsFreed) {
    TensorPolynomial t = sample();
    TensorPolynomial copy = tensor_copy(t, width);
    // This is built independently while t is still alive. Comparing the copy with it after t is
    // freed would reveal coefficients or payloads shared with t.
    TensorPolynomial again = sample();
    tensor_free(t);
    EXPECT_TRUE(same(copy, again));
    tensor_free(copy);
    tensor_free(again);
}

// Ws holds a string of L matrices after its two header bytes; Wi holds K
// partner bytes and, with the Levi-Civita flag, four argument bytes.  Each
// width is the least number of words that does.
TEST(TensorWidths, AreTheLeastWordsHoldingTheirBytes) {
    // Bytes are rounded up to whole 4-byte words, with a minimum of one word. Two matrices need 4
    // bytes and one word, three need 5 bytes and two words.
    auto least_words = [](unsigned bytes) { return bytes == 0 ? 1u : (bytes + 3) / 4; };
    for (unsigned length = 0; length <= 40; ++length) EXPECT_EQ(spinor_width(length), least_words(length + 2)) << length;
    for (unsigned indices = 1; indices <= 64; ++indices) {
        EXPECT_EQ(index_width(indices, false), least_words(indices)) << indices;
        // The four argument bytes add exactly one word: four indices take 1 word without the flag
        // and 8 bytes, or 2 words, with it.
        EXPECT_EQ(index_width(indices, true), least_words(indices + 4)) << indices;
    }
    // Without indices there are no bytes to store, yet the width must not drop to 0.
    EXPECT_EQ(index_width(0, false), 1u);
}

}  // namespace
