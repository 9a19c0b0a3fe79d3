// Dirac traces and index contractions against FORM, an independent
// computer-algebra program: random strings of slashed momenta and repeated
// Lorentz indices, with and without gamma-5, and pairs of traces sharing
// open indices.  Both results are evaluated at the same random momenta.
// The test is skipped when the `form` executable is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "dirac_fixture.h"
#include "algebra/dirac.h"
#include "algebra/index_contraction.h"

namespace {

using namespace dirac_test;

// Conventions.  FORM's trace4 gives Tr(1) = 4 and Tr(g5_ a b c d) =
// 4 e_(a,b,c,d), and its e_ contracts with the Euclidean sign,
// e_(m1,m2,m3,m4) e_(m1,m2,m3,m4) = +24.  Ours: Tr(1) = 1 and
// Tr(gamma-5 a b c d) = i eps(a,b,c,d) with eps_{0123} = +1 in the metric
// (+,-,-,-), where eps eps = -24.  So each FORM trace is divided by 4,
// g5_ stands for our gamma-5, and FORM's e_(a,b,c,d) is read as
// i eps(a,b,c,d): the factor i also turns FORM's contraction sign into
// ours, i^2 (-24) = +24.  A scalar product p.q needs no conversion: FORM
// keeps it as a symbol, which takes its Minkowski value here.
constexpr double form_trace_normalisation = 4;

// A string as FORM writes it: gamma-5 (when present) stands before entry
// `cut`; the entries are Lorentz indices k > 0 and momenta -m.
struct DiracString {
    Matrices entries;
    bool g5 = false;
    std::size_t cut = 0;
};

std::string form_entry(std::int8_t entry) {
    return entry > 0 ? "i" + std::to_string(entry) : "p" + std::to_string(-entry);
}

// The product of the strings as FORM input: g_(1,...)*g_(2,...)...
std::string form_text(const std::vector<DiracString>& lines) {
    std::string text;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const DiracString& s = lines[line];
        text += (line ? "*g_(" : "g_(") + std::to_string(line + 1);
        for (std::size_t k = 0; k <= s.entries.size(); ++k) {
            if (s.g5 && k == s.cut) text += ",5_";
            if (k < s.entries.size()) text += "," + form_entry(s.entries[k]);
        }
        text += ")";
    }
    return text;
}

// A string of `length` entries: the given ones (indices, a repeated one
// listed twice, and momenta) filled up with random momenta p1..p4, in
// random order, with gamma-5 (when present) before a random entry.
DiracString random_string(std::mt19937& random, int length, bool g5, Matrices entries) {
    std::uniform_int_distribution<int> momentum(1, 4);
    while (static_cast<int>(entries.size()) < length) entries.push_back(static_cast<std::int8_t>(-momentum(random)));
    std::shuffle(entries.begin(), entries.end(), random);
    std::size_t cut = std::uniform_int_distribution<std::size_t>(0, entries.size())(random);
    return {entries, g5, cut};
}

// The full path of the `form` executable on PATH, or "" when there is none.
std::string find_form() {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        std::string candidate = (directory.empty() ? "." : directory) + "/form";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct FormRun {
    int status = -1;  // exit status, -1 when FORM did not exit normally
    std::string output;
};

// Runs `form -q check.frm` on the script in a fresh temporary directory,
// which is also FORM's working directory (for any scratch files), and
// collects what it prints.  No shell is involved: the arguments go straight
// to exec.
FormRun run_form(const std::string& form, const std::string& script) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-form-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    const std::filesystem::path directory = pattern;
    const std::string input = (directory / "check.frm").string(), output = (directory / "check.out").string();
    std::ofstream(input) << script;
    FormRun run;
    pid_t child = fork();
    if (child == 0) {
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || chdir(directory.c_str()) != 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        execl(form.c_str(), "form", "-q", input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    std::stringstream printed;
    printed << std::ifstream(output).rdbuf();
    run.output = printed.str();
    std::filesystem::remove_all(directory);
    return run;
}

// The FORM script that prints expression F<k> for the k-th product of
// strings, traced over every line, with the Levi-Civita symbols contracted.
std::string form_script(const std::vector<std::vector<DiracString>>& cases) {
    std::string script = "Off statistics;\nFormat nospaces;\nVectors p1,p2,p3,p4;\nIndices";
    for (int k = 1; k <= indices; ++k) script += (k > 1 ? ",i" : " i") + std::to_string(k);
    script += ";\n";
    std::size_t lines = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        script += "Local F" + std::to_string(k + 1) + " = " + form_text(cases[k]) + ";\n";
        lines = std::max(lines, cases[k].size());
    }
    for (std::size_t line = 1; line <= lines; ++line) script += "trace4," + std::to_string(line) + ";\n";
    script += "contract;\nPrint;\n.end\n";
    return script;
}

// The printed expressions by number: "F3=expr;" gives [3] = "expr", with
// FORM's line breaks and spaces removed.
std::map<std::size_t, std::string> form_expressions(const std::string& output) {
    std::string text;
    for (char c : output)
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    std::map<std::size_t, std::string> expressions;
    std::stringstream statements(text);
    for (std::string statement; std::getline(statements, statement, ';');) {
        std::size_t equals = statement.find('=');
        if (statement.size() < 2 || statement[0] != 'F' || equals == std::string::npos)
            throw std::runtime_error("unexpected FORM output: " + statement);
        expressions[std::stoul(statement.substr(1, equals - 1))] = statement.substr(equals + 1);
    }
    return expressions;
}

// The value of a FORM result: a sum of terms, each an optional sign and a
// product of rational numbers, scalar products pI.pJ and symbols
// e_(pA,pB,pC,pD), every factor with an optional power.  `size` is the sum
// of the magnitudes of the terms, the scale of the comparison.
class FormValue {
public:
    FormValue(const std::string& text, const Kinematics& kinematics) : text_(text), kinematics_(kinematics) {
        if (text_ == "0") return;
        while (at_ < text_.size()) {
            double sign = peek('-') ? -1 : 1;
            if (peek('-') || peek('+')) ++at_;
            Complex term = sign * factor();
            while (peek('*')) {
                ++at_;
                term *= factor();
            }
            sum += term;
            size += std::abs(term);
        }
    }

    Complex sum = 0;
    double size = 0;

private:
    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

    void expect(char c) {
        if (!peek(c)) fail(std::string("expected '") + c + "'");
        ++at_;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("FORM result " + text_ + ": " + what + " at " + std::to_string(at_));
    }

    long long number() {
        std::size_t start = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        if (at_ == start) fail("expected a number");
        return std::stoll(text_.substr(start, at_ - start));
    }

    // pN as the momentum entry -N.
    std::int8_t momentum() {
        expect('p');
        long long m = number();
        if (m < 1 || m > 4) fail("unknown momentum");
        return static_cast<std::int8_t>(-m);
    }

    Complex factor() {
        Complex value;
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            value = static_cast<double>(number());
            if (peek('/')) {
                ++at_;
                value /= static_cast<double>(number());
            }
        } else if (text_.compare(at_, 3, "e_(") == 0) {
            at_ += 3;
            Arguments x;
            for (std::size_t k = 0; k < 4; ++k) {
                if (k > 0) expect(',');
                x[k] = momentum();
            }
            expect(')');
            value = Complex(0, kinematics_.levi_civita(x, {}));  // e_ is i eps, see the conventions above
        } else {
            const Vector& p = kinematics_.p(momentum());
            expect('.');
            value = dot(p, kinematics_.p(momentum()));
        }
        if (peek('^')) {
            ++at_;
            value = std::pow(value, static_cast<double>(number()));
        }
        return value;
    }

    std::string text_;
    std::size_t at_ = 0;
    const Kinematics& kinematics_;
};

class FormCheck : public DiracAlgebra {
protected:
    // The values our algebra gives one product of strings, each computed
    // in its own way (named by the `routes` of expect_form_agrees).
    using OurValues = std::function<std::vector<Complex>(const std::vector<DiracString>&)>;

    // FORM's value of every case against each of ours, to 1e-10 relative
    // to the size of FORM's terms (at least 1).
    void expect_form_agrees(const std::vector<std::vector<DiracString>>& cases, const std::vector<std::string>& routes,
                            const OurValues& ours) {
        const std::string form = find_form();
        if (form.empty()) GTEST_SKIP() << "FORM is not installed (no `form` on PATH): install the Debian package form";
        FormRun run = run_form(form, form_script(cases));
        ASSERT_EQ(run.status, 0) << run.output;
        std::map<std::size_t, std::string> expressions = form_expressions(run.output);
        ASSERT_EQ(expressions.size(), cases.size()) << run.output;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::vector<DiracString>& c = cases[k];
            FormValue expected(expressions.at(k + 1), kinematics);
            double normalisation = std::pow(form_trace_normalisation, static_cast<double>(c.size()));
            Complex want = expected.sum / normalisation;
            std::vector<Complex> got = ours(c);
            for (std::size_t r = 0; r < routes.size(); ++r)
                EXPECT_LE(std::abs(got[r] - want), 1e-10 * std::max(1.0, expected.size / normalisation))
                    << form_text(c) << " (" << routes[r] << "): ours " << got[r] << ", FORM " << want << " from "
                    << expressions.at(k + 1);
        }
        EXPECT_EQ(symbolic.pool.alive, nodes_of_the_set_up);
    }

    // Our string with gamma-5 moved to the front past `cut` matrices.
    static TensorPolynomial front_string(const DiracString& s) {
        return string(s.g5 && s.cut % 2 ? -1 : 1, s.g5, s.entries);
    }

    // The value of index tables without free indices, which are freed.
    Complex evaluate_and_free(TensorPolynomial table) {
        Complex v = table_value(table, {});
        tensor_free(table);
        return v;
    }
};

// Random strings of 2 to 8 matrices, gamma-5 ones of even length >= 4,
// with up to four pairs of repeated indices: 200 without gamma-5 and 200
// with it.  Three routes must agree with FORM: the trace of the string
// (which contracts the indices itself); the indices contracted one by one,
// then the trace; and the product, closing the loop, of the string cut
// where FORM's gamma-5 stands, then the trace.
TEST_F(FormCheck, TracesOfRandomStringsAgreeWithForm) {
    std::mt19937 random(20240917);
    std::vector<std::vector<DiracString>> cases;
    for (int k = 0; k < 400; ++k) {
        bool g5 = k % 2 == 1;
        int length = g5 ? 2 * std::uniform_int_distribution<int>(2, 4)(random)
                        : std::uniform_int_distribution<int>(2, 8)(random);
        // Half the gamma-5 strings hold all four momenta, without which
        // their trace mostly vanishes.
        Matrices given;
        if (g5 && k % 4 == 1) given = {-1, -2, -3, -4};
        int pairs = std::uniform_int_distribution<int>(0, (length - static_cast<int>(given.size())) / 2)(random);
        for (int index = 1; index <= pairs; ++index) given.insert(given.end(), 2, static_cast<std::int8_t>(index));
        cases.push_back({random_string(random, length, g5, given)});
    }
    expect_form_agrees(cases, {"trace", "contract_index, trace", "closed string_product, trace"},
                       [&](const std::vector<DiracString>& c) {
                           const DiracString& s = c[0];
                           TensorPolynomial whole = front_string(s);
                           Complex traced = evaluate_and_free(trace(whole));
                           for (int k : string_indices(whole)) contract_index(whole, k);
                           Complex contracted = evaluate_and_free(trace(whole));
                           tensor_free(whole);
                           auto cut = s.entries.begin() + static_cast<std::ptrdiff_t>(s.cut);
                           TensorPolynomial a = string(1, false, Matrices(s.entries.begin(), cut));
                           TensorPolynomial b = string(1, s.g5, Matrices(cut, s.entries.end()));
                           TensorPolynomial product = string_product(a, b, LoopEnd::closed);
                           Complex closed = evaluate_and_free(trace(product));
                           for (TensorPolynomial t : {a, b, product}) tensor_free(t);
                           return std::vector<Complex>{traced, contracted, closed};
                       });
}

// Two strings sharing one to three open indices, each perhaps with
// gamma-5 and a pair of its own: the product of their traces, contracted
// by tensor_product (in both orders), against FORM's product of traces.
// Two gamma-5 lines contract two Levi-Civita symbols.
TEST_F(FormCheck, ContractedTracesAgreeWithForm) {
    std::mt19937 random(20240918);
    std::vector<std::vector<DiracString>> cases;
    for (int k = 0; k < 100; ++k) {
        int shared = std::uniform_int_distribution<int>(1, 3)(random);
        std::vector<DiracString> lines;
        for (int line = 0; line < 2; ++line) {
            bool g5 = std::bernoulli_distribution(0.5)(random);
            int paired = std::uniform_int_distribution<int>(0, 1)(random);
            int shortest = std::max(g5 ? 4 : 2, shared + 2 * paired);
            int length = 2 * std::uniform_int_distribution<int>((shortest + 1) / 2, 4)(random);
            Matrices given;
            for (int index = 1; index <= shared; ++index) given.push_back(static_cast<std::int8_t>(index));
            // The private pair takes an index beyond the shared ones and the
            // other line's, so that FORM does not sum it across the lines.
            if (paired) given.insert(given.end(), 2, static_cast<std::int8_t>(4 + line));
            lines.push_back(random_string(random, length, g5, given));
        }
        cases.push_back(lines);
    }
    expect_form_agrees(cases, {"tensor_product(first, second)", "tensor_product(second, first)"},
                       [&](const std::vector<DiracString>& c) {
                           TensorPolynomial a = front_string(c[0]), b = front_string(c[1]);
                           TensorPolynomial ta = trace(a), tb = trace(b);
                           Complex ab = evaluate_and_free(tensor_product(ta, tb));
                           Complex ba = evaluate_and_free(tensor_product(tb, ta));
                           for (TensorPolynomial t : {a, b, ta, tb}) tensor_free(t);
                           return std::vector<Complex>{ab, ba};
                       });
}

}  // namespace
