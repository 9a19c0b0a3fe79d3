// Complex coefficient products and the payload-keyed sum of tensor terms.
#include "algebra/term_sum.h"

#include <cstring>

#include "algebra/canonical_form.h"
#include "base/internal_error.h"

ComplexScratch coefficient_of(const TensorTerm& t) {
    ComplexScratch copy;
    copy.re = poly_copy(t.re);
    copy.im = poly_copy(t.im);
    return copy;
}

ComplexScratch copy_of(const ComplexScratch& c) {
    ComplexScratch copy;
    copy.re = poly_copy(c.re);
    copy.im = poly_copy(c.im);
    return copy;
}

ComplexScratch coefficient_product(const TensorTerm& a, const TensorTerm& b) {
    ComplexScratch product;
    product.re = poly_mul(a.re, b.re);
    product.im = poly_mul(a.re, b.im);
    ScratchPolynomial im_im(poly_mul(a.im, b.im)), im_re(poly_mul(a.im, b.re));
    poly_scale(im_im.get(), -1);
    poly_add(product.re, im_im.get());
    poly_add(product.im, im_re.get());
    return product;
}

void multiply_by(ComplexScratch& c, Polynomial p) {
    ScratchPolynomial re(poly_mul(c.re, p)), im(poly_mul(c.im, p));
    poly_free(c.re);
    poly_free(c.im);
    c.re = re.release();
    c.im = im.release();
}

TermSum::~TermSum() {
    for (auto& [key, parts] : sums_) {
        poly_free(parts.re);
        poly_free(parts.im);
    }
}

TermSum::Parts& TermSum::entry(std::span<const std::int8_t> payload) {
    if (payload.size() > 4 * std::size_t{width_}) internal_error("TermSum", "payload wider than its layout");
    Key key(width_, 0);
    std::memcpy(key.data(), payload.data(), payload.size());
    return sums_[key];
}

void TermSum::add(std::span<const std::int8_t> payload, const ComplexScratch& c, std::int64_t k) {
    if (k == 0 || is_zero(c)) return;
    ScratchPolynomial re(poly_copy(c.re)), im(poly_copy(c.im));
    poly_scale(re.get(), k);
    poly_scale(im.get(), k);
    add(payload, re.release(), im.release());
}

void TermSum::add(std::span<const std::int8_t> payload, Polynomial re, Polynomial im) {
    ScratchPolynomial new_re(re), new_im(im);
    if (!re && !im) return;
    Parts& parts = entry(payload);
    poly_add(parts.re, new_re.get());
    poly_add(parts.im, new_im.get());
}

TensorPolynomial TermSum::take() {
    TensorPolynomial sum = nullptr;
    TensorTerm** tail = &sum;
    try {
        for (auto& [key, parts] : sums_) {
            std::span<const std::int8_t> payload(reinterpret_cast<const std::int8_t*>(key.data()), 4 * key.size());
            TensorPolynomial term = tensor_term(parts.re, parts.im, payload);
            parts = {};
            if (!term) continue;
            *tail = term;
            tail = &term->next;
        }
    } catch (...) {
        tensor_free(sum);
        throw;
    }
    sums_.clear();
    expect_canonical([&] { return is_canonical_tensor(sum, width_); }, "TermSum::take");
    return sum;
}
