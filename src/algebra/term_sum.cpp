// Complex coefficient products and the payload-keyed sum of tensor terms.
#include "algebra/term_sum.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "algebra/canonical_form.h"
#include "algebra/node_pool.h"
#include "base/internal_error.h"

// Builds tensor polynomials by breaking each contribution into single monomials and summing these
// in one hash table. The adding methods put the payload words at the front of the shared buffer
// key_, then write one set of exponent words after another behind them and add to the re or im sum
// found under the whole key. The payload must therefore be in place before the private add_part
// and add_product run. take() sorts the keys, cuts them into runs of equal payload and makes at
// most one term of each run, then starts a new table.
ComplexScratch coefficient_of(const TensorTerm& t) {
    ComplexScratch copy;
    copy.re = poly_copy(t.re);
    copy.im = poly_copy(t.im);
    return copy;
}

ComplexScratch coefficient_product(ComplexView a, ComplexView b) {
    ComplexScratch product;
    product.re = poly_mul(a.re, b.re);
    product.im = poly_mul(a.re, b.im);
    ScratchPolynomial im_im(poly_mul(a.im, b.im)), im_re(poly_mul(a.im, b.re));
    // Since i * i = -1, the product of the imaginary parts enters the real part negated: (1 +
    // 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
    poly_scale(im_im.get(), -1);
    poly_add(product.re, im_im.get());
    poly_add(product.im, im_re.get());
    return product;
}

void multiply_by(ComplexScratch& c, Polynomial p) {
    // Both products are formed before the old parts are freed, because they read them, and c keeps
    // its value if one of them throws.
    ScratchPolynomial re(poly_mul(c.re, p)), im(poly_mul(c.im, p));
    poly_free(c.re);
    poly_free(c.im);
    c.re = re.release();
    c.im = im.release();
}

TermSum::TermSum(unsigned width)
    : width_(width), monomial_width_(monomial_width()), terms_(width + monomial_width_, 2),
      key_(width + monomial_width_, 0) {}

void TermSum::set_payload(std::span<const std::int8_t> payload) {
    if (payload.size() > 4 * std::size_t{width_}) internal_error("TermSum", "payload wider than its layout");
    // Clearing first makes short payloads compare equal: 5 bytes in a width of 2 words leave bytes
    // 5 to 7 zero, where remains of the previous payload would give a different key.
    std::fill_n(key_.begin(), width_, 0u);
    std::memcpy(key_.data(), payload.data(), payload.size());
}

void TermSum::add_part(Polynomial p, WideCoefficient k, Part part) {
    for (; p; p = p->next) {
        std::copy_n(p->words(), monomial_width_, key_.begin() + width_);
        // The table is asked again for every monomial, since the pointer it returns holds only
        // until the next lookup.
        terms_.coefficients_at(key_.data())[part] += p->coefficient * k;
    }
}

void TermSum::add_product(Polynomial x, Polynomial y, std::int64_t k, Part part) {
    std::uint32_t* exponents = key_.data() + width_;
    for (; x; x = x->next) {
        // Widened before multiplying, so that the product with k is not formed in 64 bits.
        const WideCoefficient kx = WideCoefficient{x->coefficient} * k;
        for (Polynomial z = y; z; z = z->next) {
            if constexpr (checking_canonical_form) {
                if (!exponents_fit(*x, *z)) internal_error("TermSum", "exponent digit overflow");
            }
            // Multiplying monomials adds their exponents a whole word at a time, which is right
            // only while no digit carries into its neighbour.
            for (unsigned w = 0; w < monomial_width_; ++w) exponents[w] = x->words()[w] + z->words()[w];
            terms_.coefficients_at(key_.data())[part] += z->coefficient * kx;
        }
    }
}

void TermSum::add(std::span<const std::int8_t> payload, const ComplexScratch& c, std::int64_t k) {
    if (k == 0 || is_zero(c)) return;
    set_payload(payload);
    add_part(c.re, k, re);
    add_part(c.im, k, im);
}

void TermSum::add(std::span<const std::int8_t> payload, Polynomial re_part, Polynomial im_part) {
    // Ownership is taken before the early return and before anything can throw, so the nodes are
    // given back on every way out.
    ScratchPolynomial owned_re(re_part), owned_im(im_part);
    if (!re_part && !im_part) return;
    set_payload(payload);
    add_part(re_part, 1, re);
    add_part(im_part, 1, im);
}

void TermSum::add(std::span<const std::int8_t> payload, Polynomial p, WideCoefficient a, WideCoefficient b) {
    set_payload(payload);
    if (a != 0) add_part(p, a, re);
    if (b != 0) add_part(p, b, im);
}

// (x.re + i x.im)(y.re + i y.im) = (x.re y.re - x.im y.im) + i (x.re y.im + x.im y.re)
void TermSum::add_product(ComplexView x, ComplexView y, std::int64_t k) {
    // All four products go under the payload already in key_. With k = 2, (1 + 2i)(3 + 4i) adds 6
    // - 16 = -10 to re and 8 + 12 = 20 to im.
    add_product(x.re, y.re, k, re);
    add_product(x.im, y.im, -k, re);
    add_product(x.re, y.im, k, im);
    add_product(x.im, y.re, k, im);
}

void TermSum::add_product(std::span<const std::int8_t> payload, ComplexView x, ComplexView y, std::int64_t k) {
    if (k == 0) return;
    set_payload(payload);
    add_product(x, y, k);
}

void TermSum::add_times(TensorPolynomial t, Polynomial a, Polynomial b, std::int64_t k) {
    if (k == 0) return;
    for (; t; t = t->next) {
        std::copy_n(t->words(), width_, key_.begin());
        add_product(*t, ComplexView(a, b), k);
    }
}

void TermSum::add_monomial_times(const std::uint32_t* payload, const std::uint32_t* exponents, WideCoefficient re_part,
                                 WideCoefficient im_part, Polynomial p) {
    std::copy_n(payload, width_, key_.begin());
    std::uint32_t* product = key_.data() + width_;
    for (; p; p = p->next) {
        for (unsigned w = 0; w < monomial_width_; ++w) product[w] = exponents[w] + p->words()[w];
        // Most coefficients are real or imaginary: a zero part costs no
        // wide product.
        WideCoefficient* sums = terms_.coefficients_at(key_.data());
        if (re_part != 0) sums[re] += re_part * p->coefficient;
        if (im_part != 0) sums[im] += im_part * p->coefficient;
    }
}

TensorPolynomial TermSum::take() {
    const std::vector<std::uint32_t> order = terms_.sorted_terms();
    for (std::uint32_t term : order) {
        // This pass covers all sums before the first node is built; the plain cast to 32 bits
        // below relies on it.
        narrow_coefficient(terms_.coefficients(term)[re], "TermSum");
        narrow_coefficient(terms_.coefficients(term)[im], "TermSum");
    }
    ScratchTensor sum;
    TensorTerm** tail = &sum.get();
    for (std::size_t first = 0; first < order.size();) {
        const std::uint32_t* payload = terms_.key(order[first]);
        // The payload words lead the key, so sorting has put equal payloads next to each other,
        // with decreasing exponent words inside each run.
        std::size_t end = first + 1;
        while (end < order.size() && std::equal(payload, payload + width_, terms_.key(order[end]))) ++end;
        ScratchPolynomial parts[2];
        for (Part part : {re, im}) {
            // link is the pointer the next node goes into, so appending keeps the sorted order
            // without walking the list.
            Monomial** link = &parts[part].get();
            for (std::size_t k = first; k < end; ++k) {
                const WideCoefficient c = terms_.coefficients(order[k])[part];
                if (c == 0) continue;
                Monomial* m = new (pool_take()) Monomial{nullptr, static_cast<std::int32_t>(c), 0};
                std::copy_n(terms_.key(order[k]) + width_, monomial_width_, m->words());
                *link = m;
                link = &m->next;
            }
        }
        const std::span<const std::int8_t> bytes(reinterpret_cast<const std::int8_t*>(payload), 4 * std::size_t{width_});
        TensorPolynomial term = tensor_term(parts[re].get(), parts[im].get(), bytes);
        // Released only after tensor_term has returned, so that an exception from it still lets
        // parts free the nodes.
        parts[re].release();
        parts[im].release();
        if (term) {
            *tail = term;
            tail = &term->next;
        }
        first = end;
    }
    // Replaced only after the last key has been read, because payload points into the records of
    // the old table.
    terms_ = TermCollector(width_ + monomial_width_, 2);
    expect_canonical([&] { return is_canonical_tensor(sum.get(), width_); }, "TermSum::take");
    return sum.release();
}
