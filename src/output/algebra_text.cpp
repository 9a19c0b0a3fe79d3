// Renderings shared by the computer-algebra writers (see algebra_text.h).
#include "output/algebra_text.h"

#include "base/string_utilities.h"
#include "model/particles.h"
#include "output/output_names.h"
#include "output/output_state.h"
#include "output/output_text.h"

namespace {

// The mass-shell rule of momentum i, whose particle has the mass name.
void write_mass_shell(int i, const std::string& name) {
    const char* mass = name.c_str();
    switch (output.target) {
        case target::form: out_printf("id p%d.p%d  = %s^2;\n", i, i, mass); break;
        // The p%d/: tag makes Mathematica store the rule with the momentum symbol instead of with
        // SC.
        case target::mathematica: out_printf("p%d/: SC[p%d,p%d] =%s^2;\n", i, i, i, mass); break;
        default: out_printf("mass p%d  = %s; Mshell p%d;\n", i, mass, i);
    }
}

// The forced sign of %+d lets each term follow the previous output directly, with no separator.
void write_product_term(int coefficient, int k, int m) {
    if (output.target == target::mathematica) out_printf("%+d*SC[p%d,p%d]", coefficient, k, m);
    else out_printf("%+d*p%d.p%d", coefficient, k, m);
}

}  // namespace

std::string mass_name(int particle_number) {
    return output_name(parameter_position(particle(particle_number).mass_name));
}

// Momentum n is eliminated first, so its mass enters only through the last rule. That rule names
// momenta n-2 and n-1, so n must be at least 3.
void write_momentum_rules(const SubprocessParticles& particles) {
    const int n = particles.count(), nin = static_cast<int>(particles.incoming.size());
    auto s = [&](int i) { return i <= nin ? 1 : -1; };
    switch (output.target) {
        case target::form: out_printf("\nid p%d = ", n); break;
        case target::mathematica: out_printf("\np%d = ", n); break;
        default: out_printf("\nlet p%d = ", n);
    }
    for (int i = 1; i < n; ++i) out_printf(i <= nin ? "+p%d" : "-p%d", i);
    out_printf(";\n");
    for (int i = 1; i < n; ++i) write_mass_shell(i, mass_name(particles.at(i)));
    switch (output.target) {
        case target::form: out_printf("id p%d.p%d = ", n - 2, n - 1); break;
        case target::mathematica: out_printf("p%d/: SC[p%d,p%d] = ", n - 2, n - 2, n - 1); break;
        default: out_printf("let p%d.p%d = ", n - 2, n - 1);
    }
    // Squaring the conservation rule and solving for one product gives this. For 2 -> 2 (n = 4)
    // the factor is s(2)*s(3) = -1, and the bracket is m4^2-m1^2-m2^2-m3^2-2*p1.p2+2*p1.p3.
    out_printf("%d*(%s^2", s(n - 2) * s(n - 1), mass_name(particles.at(n)).c_str());
    for (int i = 1; i < n; ++i) out_printf("-%s^2", mass_name(particles.at(i)).c_str());
    // Visits each pair pos < m < n once; the bound pos < n - 2 leaves out the pair (n-2, n-1),
    // which is the one being solved for.
    for (int m = 2; m < n; ++m)
        for (int pos = 1; pos < m && pos < n - 2; ++pos) write_product_term(-2 * s(pos) * s(m), pos, m);
    out_printf(")/2;\n");
}

void write_polynomial_text(const StoredPolynomial& polynomial, const SymbolTable& table) {
    if (polynomial.empty()) out_printf("0");
    bool first = true;
    for (const StoredMonomial& monomial : polynomial) {
        std::string symbols;
        for (const Symbol& s : table.symbols) {
            // Powers are packed as mixed-radix digits, and s.word counts from 1. With weight 5 and
            // radix 4, a word of 35 gives 35 / 5 % 4 = 3.
            const std::uint32_t power = monomial.words[static_cast<std::size_t>(s.word - 1)] / s.weight % s.radix;
            if (power == 0) continue;
            symbols += '*';
            symbols += output_name(s.order_key);
            if (power > 1) {
                symbols += '^';
                symbols += std::to_string(power);
            }
        }
        const bool unit = monomial.coefficient == 1 || monomial.coefficient == -1;
        // Other negative coefficients get no sign here, because to_string brings its own minus.
        std::string text(monomial.coefficient > 0 ? "+" : unit && !symbols.empty() ? "-" : "");
        // Starting at position 1 drops the leading '*': coefficient -1 with "*a*b^2" gives
        // "-a*b^2", while a bare 1 still prints its digit.
        if (unit && !symbols.empty()) text.append(symbols, 1);
        else text += std::to_string(monomial.coefficient) + symbols;
        if (first && text[0] == '+') text.erase(0, 1);
        first = false;
        out_printf("%s", text.c_str());
    }
}

std::string denominator_momentum(const Denominator& d, const SubprocessParticles& particles) {
    std::string text;
    for (int c : d.momentum) {
        // With two incoming particles, momenta {3, 1} give "p3-p1".
        if (c <= static_cast<int>(particles.incoming.size())) text += "-";
        else if (!text.empty()) text += "+";
        text += 'p';
        text += std::to_string(c);
    }
    return text;
}

std::string parameter_definition(const Parameter& p) {
    std::string text = p.expression.value_or("");
    // Without a '|', find returns npos and substr keeps the whole text.
    text = text.substr(0, text.find('|'));
    return trim(text);
}
