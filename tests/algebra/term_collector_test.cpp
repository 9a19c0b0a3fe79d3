// Collecting terms given in any order: the hash table of keyed wide
// coefficients against a sorted map, and the polynomial and tensor sums
// built on it against the list merges, with many cancelling pieces, the
// same monomial reached in different orders, and sizes across the table's
// growth and the shapes of the multiplication paths.
#include "algebra/term_collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "algebra_fixture.h"
#include "algebra/polynomial_sum.h"
#include "algebra/symbolic_state.h"
#include "algebra/term_sum.h"

namespace {

using namespace algebra_test;

struct CollectorCase {
    unsigned key_words;
    std::size_t distinct;
    int repeats;  // how often each key comes, in shuffled order
};

// Keys of 1 to 12 words (the sort packs up to 8 words and compares the rest
// in place), and term counts around the table's first sizes.
TEST(TermCollector, CombinesEqualKeysAndHandsThemOutInDecreasingOrder) {
    const CollectorCase cases[] = {{1, 0, 1},  {1, 1, 3},    {2, 15, 2},  {2, 16, 2}, {3, 17, 4},
                                   {4, 1000, 3}, {8, 300, 2}, {9, 300, 2}, {12, 64, 5}};
    std::mt19937 random(7);
    for (const CollectorCase& c : cases) {
        // Few distinct words per position, so that keys share long prefixes.
        std::uniform_int_distribution<std::uint32_t> word(0, 5);
        std::map<std::vector<std::uint32_t>, WideCoefficient, std::greater<>> expected;
        while (expected.size() < c.distinct) {
            std::vector<std::uint32_t> key(c.key_words);
            for (std::uint32_t& w : key) w = word(random) * 0x40000000u + word(random);
            expected.emplace(key, 0);
        }
        std::vector<std::pair<std::vector<std::uint32_t>, WideCoefficient>> pieces;
        for (auto& [key, sum] : expected)
            for (int r = 0; r < c.repeats; ++r) {
                const WideCoefficient part = static_cast<WideCoefficient>(random() % 2001) - 1000;
                pieces.emplace_back(key, part);
                sum += part;
            }
        std::shuffle(pieces.begin(), pieces.end(), random);

        TermCollector collector(c.key_words, 2);
        for (const auto& [key, part] : pieces) {
            WideCoefficient* sums = collector.coefficients_at(key.data());
            sums[0] += part;
            sums[1] -= part;
        }
        ASSERT_EQ(collector.size(), c.distinct) << c.key_words << " words";
        const std::vector<std::uint32_t> order = collector.sorted_terms();
        auto at = expected.begin();
        for (std::uint32_t term : order) {
            const std::vector<std::uint32_t> key(collector.key(term), collector.key(term) + c.key_words);
            EXPECT_EQ(key, at->first) << c.key_words << " words";
            EXPECT_TRUE(collector.coefficients(term)[0] == at->second && collector.coefficients(term)[1] == -at->second);
            ++at;
        }
    }
}

class Sums : public AlgebraTest {
protected:
    std::mt19937 random{11};

    void SetUp() override {
        AlgebraTest::SetUp();
        use_table({{"a", 12}, {"b", 12}, {"c", 12}, {"p1.p2", 12}, {"p1.p3", 12}}, numbering({"c", "b", "a"}));
    }

    // count random monomials of degree at most 3 per symbol.
    Polynomial random_polynomial(std::size_t count) {
        std::uniform_int_distribution<int> power(0, 3), coefficient(-9, 9);
        std::vector<Term> terms;
        for (std::size_t k = 0; k < count; ++k) {
            Term t{coefficient(random), {}};
            for (const char* name : {"a", "b", "c", "p1.p2", "p1.p3"}) t.powers.push_back({name, unsigned(power(random))});
            terms.push_back(t);
        }
        return polynomial(terms);
    }
};

// The pieces k_i p_i (and products) added in shuffled order give what the
// list merges give, also when most of them cancel; the nodes all return.
TEST_F(Sums, PolynomialSumOfShuffledPiecesEqualsTheMergedSum) {
    for (std::size_t size : {1u, 4u, 5u, 40u, 300u}) {
        Polynomial p = random_polynomial(size), q = random_polynomial(size / 2 + 1);
        // 3 p + p q - 2 p - p q - p = 0 and, with 7 q added, 7 q.
        struct Piece {
            std::function<void(PolynomialSum&)> add;
        };
        std::vector<Piece> pieces = {{[&](PolynomialSum& s) { s.add(p, 3); }},
                                     {[&](PolynomialSum& s) { s.add_product(p, q); }},
                                     {[&](PolynomialSum& s) { s.add(p, -2); }},
                                     {[&](PolynomialSum& s) { s.add_product(q, p, -1); }},
                                     {[&](PolynomialSum& s) { s.add(p, -1); }},
                                     {[&](PolynomialSum& s) { s.add(q, 7); }}};
        std::shuffle(pieces.begin(), pieces.end(), random);
        PolynomialSum sum;
        for (const Piece& piece : pieces) piece.add(sum);
        Polynomial result = sum.take("test");
        Polynomial expected = poly_copy(q);
        poly_scale(expected, 7);
        EXPECT_TRUE(is_canonical(result)) << size << " terms";
        EXPECT_TRUE(poly_equal(result, expected)) << size << " terms";

        PolynomialSum cancelled;
        cancelled.add_product(p, q, 2);
        cancelled.add_product(q, p, -2);
        EXPECT_EQ(cancelled.take("test"), nullptr) << size << " terms";
        for (Polynomial r : {p, q, result, expected}) poly_free(r);
    }
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

// A product of many terms whose partial sums leave 32 bits before the last
// term brings them back: only the final coefficients must fit.
TEST_F(Sums, PolynomialSumNeedsOnlyFinalCoefficientsToFit) {
    Polynomial a = polynomial({{1 << 30, {{"a", 1}}}});
    PolynomialSum sum;
    for (int k = 0; k < 8; ++k) sum.add(a, 1);
    sum.add(a, -7);
    Polynomial result = sum.take("test");
    EXPECT_TRUE(poly_equal(result, a));
    PolynomialSum too_large;
    too_large.add(a, 2);
    EXPECT_THROW(too_large.take("test"), CoefficientOverflow);
    poly_free(a);
    poly_free(result);
    EXPECT_EQ(symbolic.pool.alive, 0u);
}

// Tensor terms added piece by piece in shuffled order, as products and as
// complex multiples, equal the sum of the same terms merged by tensor_add;
// payloads whose pieces cancel leave no term.  Payloads of 1 and 8 words,
// so that with the exponent words the keys reach past 8 words.
TEST_F(Sums, TermSumOfShuffledPiecesEqualsTheMergedTensor) {
    for (unsigned width : {1u, 8u}) {
        set_tensor_widths(width, width);
        std::uniform_int_distribution<int> byte(1, 4);
        std::vector<std::vector<std::int8_t>> payloads(30);
        for (auto& payload : payloads) {
            payload.resize(4 * width);
            for (std::int8_t& b : payload) b = static_cast<std::int8_t>(byte(random));
        }
        Polynomial x = random_polynomial(6), y = random_polynomial(3), z = random_polynomial(9);
        std::vector<std::function<void(TermSum&)>> pieces;
        TensorPolynomial expected = nullptr;
        for (std::size_t k = 0; k < payloads.size(); ++k) {
            const auto& payload = payloads[k];
            // (x + i y) z twice, once through add_product and once as a
            // scaled copy, and the even payloads taken away again.
            pieces.push_back([&, payload](TermSum& s) { s.add_product(payload, ComplexView(x, y), ComplexView(z, nullptr), 1); });
            pieces.push_back([&, payload, k](TermSum& s) {
                ComplexScratch c;
                c.re = poly_mul(x, z);
                c.im = poly_mul(y, z);
                s.add(payload, c, k % 2 == 0 ? -1 : 1);
            });
            if (k % 2 == 1) {
                TensorPolynomial twice = tensor_term(poly_mul(x, z), poly_mul(y, z), payload);
                tensor_scale(twice, 2);
                tensor_add(expected, twice, width);
            }
        }
        std::shuffle(pieces.begin(), pieces.end(), random);
        TermSum sum(width);
        for (const auto& piece : pieces) piece(sum);
        TensorPolynomial result = sum.take();
        EXPECT_TRUE(is_canonical_tensor(result, width)) << width << " words";
        TensorPolynomial r = result, e = expected;
        for (; r && e; r = r->next, e = e->next) {
            EXPECT_TRUE(std::equal(r->words(), r->words() + width, e->words())) << width << " words";
            EXPECT_TRUE(poly_equal(r->re, e->re) && poly_equal(r->im, e->im)) << width << " words";
        }
        EXPECT_TRUE(!r && !e) << width << " words: the sums differ in length";
        tensor_free(result);
        tensor_free(expected);
        for (Polynomial p : {x, y, z}) poly_free(p);
        EXPECT_EQ(symbolic.pool.alive, 0u);
    }
}

// A long sum that needs no new pool nodes used to leave the stop key
// unread until it was complete: the table now reports to the pool's
// observer on its own, and a stop thrown there ends the sum.
TEST(TermCollector, LongSumsLetTheObserverStopThem) {
    struct Stop {};
    const auto saved = symbolic.pool.memory_observer;
    std::size_t reports = 0, table_bytes = 0;
    symbolic.pool.memory_observer = [&](std::size_t) {
        table_bytes = symbolic.pool.table_bytes;
        if (++reports == 2) throw Stop{};
    };
    TermCollector collector(3, 1);
    const std::uint32_t key[3] = {1, 2, 3};
    std::size_t lookups = 0;
    auto add_forever = [&] {
        for (;; ++lookups) *collector.coefficients_at(key) += 1;
    };
    EXPECT_THROW(add_forever(), Stop);
    symbolic.pool.memory_observer = saved;
    EXPECT_LE(lookups, 2 * std::size_t{pool_lookups_between_reports});
    EXPECT_GT(table_bytes, 0u);
}

// Tables hand their blocks on to the next tables of the thread.  A block
// larger than asked for, left by a long table, once made the next table
// copy all of it into a smaller one as it grew: growing tables that start
// in the blocks of longer ones keep their terms, and the bytes held go back
// to zero when they end.
TEST(TermCollector, TablesInTheBlocksOfLongerOnesKeepTheirTerms) {
    const std::size_t base = symbolic.pool.table_bytes;
    for (std::size_t long_terms : {std::size_t{5000}, std::size_t{700}}) {
        {
            TermCollector longer(2, 1);
            for (std::uint32_t k = 0; k < long_terms; ++k) {
                const std::uint32_t key[2] = {k, 7};
                *longer.coefficients_at(key) += 1;
            }
        }
        for (std::size_t terms : {std::size_t{3}, std::size_t{40}, std::size_t{900}, std::size_t{6000}}) {
            TermCollector collector(2, 2);
            for (int round = 0; round < 2; ++round)
                for (std::uint32_t k = 0; k < terms; ++k) {
                    const std::uint32_t key[2] = {k % 3, k};
                    WideCoefficient* sums = collector.coefficients_at(key);
                    sums[0] += k;
                    sums[1] -= 1;
                }
            ASSERT_EQ(collector.size(), terms);
            const std::vector<std::uint32_t> order = collector.sorted_terms();
            for (std::size_t at = 0; at < order.size(); ++at) {
                const std::uint32_t* key = collector.key(order[at]);
                if (at > 0) {
                    const std::uint32_t* before = collector.key(order[at - 1]);
                    EXPECT_TRUE(before[0] > key[0] || (before[0] == key[0] && before[1] > key[1])) << terms << " terms";
                }
                EXPECT_TRUE(collector.coefficients(order[at])[0] == 2 * WideCoefficient{key[1]}) << terms << " terms";
                EXPECT_TRUE(collector.coefficients(order[at])[1] == -2) << terms << " terms";
            }
        }
    }
    EXPECT_EQ(symbolic.pool.table_bytes, base);
}

// Room asked for beforehand, less or more than the sum needs, or in the
// middle of it, changes nothing that the table hands out.
TEST(TermCollector, RoomAskedForBeforehandKeepsEveryTerm) {
    struct RoomCase {
        std::size_t terms;
        std::size_t room;
        std::size_t asked_after;  // terms added before the room is asked for
    };
    const RoomCase cases[] = {{300, 0, 0}, {300, 10, 0}, {300, 300, 0}, {300, 5000, 0}, {2000, 3000, 100}, {40, 1, 39}};
    for (const RoomCase& c : cases) {
        TermCollector collector(3, 1);
        for (int round = 0; round < 2; ++round)
            for (std::uint32_t k = 0; k < c.terms; ++k) {
                if (round == 0 && k == c.asked_after) collector.reserve(c.room);
                const std::uint32_t key[3] = {k % 5, 9, k};
                *collector.coefficients_at(key) += k + 1;
            }
        ASSERT_EQ(collector.size(), c.terms) << c.room << " asked for after " << c.asked_after;
        const std::vector<std::uint32_t> order = collector.sorted_terms();
        for (std::size_t at = 0; at < order.size(); ++at) {
            const std::uint32_t* key = collector.key(order[at]);
            if (at > 0) {
                const std::uint32_t* before = collector.key(order[at - 1]);
                EXPECT_TRUE(before[0] > key[0] || (before[0] == key[0] && before[2] > key[2])) << c.room << " room";
            }
            EXPECT_TRUE(*collector.coefficients(order[at]) == 2 * (WideCoefficient{key[2]} + 1)) << c.room << " room";
        }
    }
}

}  // namespace
