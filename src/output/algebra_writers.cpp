// The REDUCE, MATHEMATICA and FORM result writers (see algebra_writers.h).
// Each supplies the three callbacks of the shared walk over the stored
// results; the renderings they have in common live in algebra_text.
#include "output/algebra_writers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/particles.h"
#include "output/algebra_text.h"
#include "output/output_names.h"
#include "output/output_state.h"
#include "output/output_text.h"
#include "output/result_walk.h"

namespace {

// The format must hold exactly one %d, for k. snprintf cuts a name that would not fit in the 64
// bytes instead of running past them.
std::string numbered(const char* format, int k) {
    char name[64];
    std::snprintf(name, sizeof name, format, k);
    return name;
}

using Parameters = std::vector<Parameter>;

// k is a parameter number, the same index in output.names as in the parameter vector, so the name
// table has to be built before this is asked.
bool used(std::size_t k) { return output.names[k].used; }
// The pointer leads into the current name table and is good until name_symbols replaces that table
// for the next subprocess.
const char* name_of(std::size_t k) { return output.names[k].name.c_str(); }

// Used independent parameters in parameter order; separator before each:
// first for the first one, then next.
template <typename Write>
void each_independent(const Parameters& parameters, Write write) {
    bool first = true;
    // Entry 0 is passed over: parameter numbers start at 1.
    for (std::size_t k = 1; k < parameters.size(); ++k)
        if (used(k) && !parameters[k].expression) {
            // With parameters 1 and 3 independent and used and 2 dependent, write gets (1, ' ')
            // and then (3, ','). Skipped parameters leave first alone, so no stray comma appears.
            write(k, first ? ' ' : ',');
            first = false;
        }
}

// Used dependent parameters from the highest number down (each definition
// then comes before the ones it uses).
template <typename Write>
void each_dependent_downwards(const Parameters& parameters, Write write) {
    bool first = true;
    // The counter is unsigned, so the loop stops at k > 0 instead of testing for a negative value.
    // The vector must hold at least entry 0, since size() - 1 wraps round on an empty one.
    for (std::size_t k = parameters.size() - 1; k > 0; --k)
        if (used(k) && parameters[k].expression) {
            write(k, first ? ' ' : ',');
            first = false;
        }
}

// Both formats take one %s. Names before the final one are printed with each, the final one with
// last, which also carries the closing bracket; an empty list therefore prints nothing at all, not
// even that bracket.
void write_names(const std::vector<int>& particles, const char* each, const char* last) {
    for (std::size_t k = 0; k < particles.size(); ++k)
        out_printf(k + 1 < particles.size() ? each : last, particle(particles[k]).name.c_str());
}

// The caller's three texts supply the assignment, the division and the terminator in the syntax of
// the target. Numerator and denominator of the factor share factor_table, while the diagram's
// numerator polynomial has a table of its own.
void write_total_factor(const StoredResult& r, const char* open, const char* middle, const char* close) {
    out_printf("%s", open);
    write_polynomial_text(r.factor_numerator, r.factor_table);
    out_printf("%s", middle);
    write_polynomial_text(r.factor_denominator, r.factor_table);
    out_printf("%s", close);
}

void write_numerator(const StoredResult& r) { write_polynomial_text(r.numerator, r.numerator_table); }

// One writer's walk: its input and its files, renamed into place together
// when the walk is over.
struct WriterRun {
    explicit WriterRun(const WriterInput& writer_input) : input(writer_input) {}
    // Held by reference, so the input must outlive the run.
    const WriterInput& input;
    OutputFiles files;
    // The name table of the subprocess about to be written.
    void name_symbols(int subprocess, char target) {
        // The target and the names are global output state that later calls such as name_of and
        // output_name read. They must be set before the first line that prints a parameter, and
        // again for each subprocess because the table depends on its number.
        output.target = target;
        output.names = build_output_names(input.parameters, input.particles(), subprocess, target);
    }
    void open(const std::string& name) { start_output(files, name); }
    int finish(int walked) {
        // Reached only when the walk has returned normally; an exception on the way skips the
        // commit.
        files.commit();
        return walked;
    }
};

// --- REDUCE ------------------------------------------------------------------

void reduce_begin(const SubprocessParticles& p, WriterRun& run) {
    const Parameters& parameters = run.input.parameters;
    run.name_symbols(p.subprocess, target::reduce);
    run.open(numbered("symb%d.red", p.subprocess));
    write_banner('%');
    // For incoming e1 and E1 the line reads inParticles:={"e1","E1"}$.
    out_printf("inParticles:={");
    write_names(p.incoming, "\"%s\",", "\"%s\"}$\n");
    out_printf("outParticles:={");
    write_names(p.outgoing, "\"%s\",", "\"%s\"}$\n");
    out_printf("%%\nparameters:={");
    // The value comes from the name table, not from the parameter itself.
    each_independent(parameters,
                     [](std::size_t k, char sep) { out_printf("%c%s=>%E", sep, name_of(k), output.names[k].value); });
    out_printf("}$\n%%\nsubstitutions:={");
    each_dependent_downwards(parameters, [&](std::size_t k, char sep) {
        out_printf("%c%s=>%s", sep, name_of(k), parameter_definition(parameters[k]).c_str());
    });
    // Six momenta are declared whatever the number of particles, and before the momentum rules
    // that use them.
    out_printf("}$\n\n\nvector p1,p2,p3,p4,p5,p6$\n");
    write_momentum_rules(p);
    // In REDUCE an exclamation mark makes the next character part of an identifier, so this
    // declares the names =p_ and =q_ as vectors.
    out_printf("\nvector !=p_,!=q_$\n");
    out_printf("operator propDen$\n");
    // Drops a momentum with coefficient zero, so that propDen(0*p1+p2,m,w) and propDen(p2,m,w)
    // become the same kernel.
    out_printf("for all p_,q_,m,w let propDen(0*p_+q_,m,w)=propDen(q_,m,w)$\n");
    // The denominator does not depend on the sign of the momentum, so one of p and -p is chosen by
    // REDUCE's ordering. Without the ordp condition the rule would match its own result again and
    // again.
    out_printf("for all p_,m,w such that ordp(p_,-p_) let propDen(p_,m,w)=propDen(-p_,m,w);$\n\n");
    out_printf("initSum();\n");
}

void reduce_diagram(const DiagramResult& d, const SubprocessParticles& p) {
    out_printf("\nDiagrNumber:=\"%d_%d\"$\n\n", d.catalog.subprocess, d.catalog.diagram);
    write_diagram_picture(d.record, '%');
    write_total_factor(d.result, "totFactor:=(", ")/(", ")$\n");
    out_printf("numerator:=");
    write_numerator(d.result);
    out_printf("$\ndenominator:=");
    // A diagram without propagators still needs a right-hand side: denominator:=1.
    if (d.result.denominators.empty()) out_printf("1");
    for (std::size_t k = 0; k < d.result.denominators.size(); ++k) {
        const Denominator& den = d.result.denominators[k];
        out_printf("%spropDen(%s,%s,%s)", k ? "*" : "", denominator_momentum(den, p).c_str(), output_name(den.mass).c_str(),
                   output_name(den.width).c_str());
        // Power 1 is left out; a squared propagator gives propDen(...)^2.
        if (den.power != 1) out_printf("^%d", den.power);
    }
    // Comes last because the user's addToSum works on totFactor, numerator and denominator, which
    // have to be assigned by then.
    out_printf("$\n\n\naddToSum()$\n");
}

// --- MATHEMATICA ---------------------------------------------------------------

// "%17.11E" with the exponent part written as "*10^(e)".
std::string mathematica_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%17.11E", value);
    std::string s = text;
    const std::size_t e = s.find('E');
    return s.substr(0, e) + "*10^(" + std::to_string(std::atoi(s.c_str() + e + 1)) + ")";
}

// "**" becomes "^"; sqrt(...) becomes Sqrt[...].
std::string mathematica_definition(const std::string& text) {
    std::string out;
    // The stack is needed because a closing bracket does not show what opened it. In
    // sqrt(a*(1-b**2)) the stack holds true, then false; the first closing bracket pops false and
    // stays round, the second pops true and becomes square, giving Sqrt[a*(1-b^2)].
    std::vector<bool> square;  // for every open bracket: is it a Sqrt's
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text.compare(k, 2, "**") == 0) {
            out += '^';
            ++k;
        } else if (text.compare(k, 5, "sqrt(") == 0) {
            out += "Sqrt[";
            square.push_back(true);
            // The loop's own ++k passes the fifth character of "sqrt(".
            k += 4;
        } else if (text[k] == '(') {
            out += '(';
            // Plain brackets are recorded too, otherwise their closing bracket would be taken for
            // that of an enclosing Sqrt.
            square.push_back(false);
        } else if (text[k] == ')' && !square.empty()) {
            out += square.back() ? ']' : ')';
            square.pop_back();
        } else {
            out += text[k];
        }
    }
    return out;
}

void write_process_line(const SubprocessParticles& p) {
    out_printf("  process  ");
    for (int m = 1; m <= p.count(); ++m) {
        // Positions run from 1 through the incoming particles and on into the outgoing ones. With
        // two incoming, m = 3 is the first outgoing and gets the arrow:
        // e1(p1)+E1(p2)->e2(p3)+E2(p4).
        const bool first_out = m == static_cast<int>(p.incoming.size()) + 1;
        if (m > 1) out_printf("%s", first_out ? "->" : "+");
        out_printf("%s(p%d)", particle(p.at(m)).name.c_str(), m);
    }
    out_printf("\n");
}

void mathematica_begin(const SubprocessParticles& p, WriterRun& run) {
    const Parameters& parameters = run.input.parameters;
    run.name_symbols(p.subprocess, target::mathematica);
    run.open(numbered("symb%d.m", p.subprocess));
    // The banner and the process line stand inside a Mathematica comment, which is closed just
    // before the parameter list.
    out_printf("(*\n");
    write_banner(' ');
    write_process_line(p);
    out_printf("*)\n\nparameters={\n");
    each_independent(parameters, [](std::size_t k, char sep) {
        out_printf("%c%s -> %s\n", sep, name_of(k), mathematica_number(output.names[k].value).c_str());
    });
    out_printf("           };\n\nsubstitutions={\n");
    each_dependent_downwards(parameters, [&](std::size_t k, char sep) {
        out_printf("%c%s->%s\n", sep, name_of(k), mathematica_definition(parameter_definition(parameters[k])).c_str());
    });
    out_printf("              };\n\ninParticles = {");
    write_names(p.incoming, "\"%s\",", "\"%s\"}\n");
    out_printf("outParticles = {");
    write_names(p.outgoing, "\"%s\",", "\"%s\"}\n");
    // Orderless makes SC[a,b] and SC[b,a] the same, so the two rules that follow, though written
    // for one argument position, serve both.
    out_printf("\nSetAttributes[ SC, Orderless ];\n\n");
    out_printf("SC[ a_ , b_ + c_ ] := SC[a,b]+SC[a,c];\n\n");
    // Takes a numeric factor out of the product: SC[2*p1,p2] becomes 2*SC[p1,p2]. Together with
    // the sum rule this expands products of momentum sums.
    out_printf("SC[ x_?NumberQ * a_ , b_ ] := x * SC[ a, b ]\n\n\n");
    write_momentum_rules(p);
    out_printf("\ninitSum;\n");
}

void mathematica_diagram(const DiagramResult& d, const SubprocessParticles& p) {
    out_printf("\n(*\n  Diagram  %d in subprocess %d\n", d.catalog.diagram, d.catalog.subprocess);
    write_diagram_picture(d.record, ' ');
    out_printf("*)\n");
    write_total_factor(d.result, "totFactor = ((", ")/(", "));\n");
    out_printf("numerator =(");
    write_numerator(d.result);
    out_printf(");\ndenominator =");
    for (std::size_t k = 0; k < d.result.denominators.size(); ++k) {
        const Denominator& den = d.result.denominators[k];
        // The first factor brings the opening bracket, which the line after the loop closes;
        // without factors that line writes a bare 1 instead.
        out_printf("%spropDen[%s,%s,%s]", k ? "*" : "(", denominator_momentum(den, p).c_str(), output_name(den.mass).c_str(),
                   output_name(den.width).c_str());
        if (den.power > 1) out_printf("^%d", den.power);
    }
    out_printf(d.result.denominators.empty() ? "1;\n" : ");\n");
    out_printf("\naddToSum;\n");
}

// --- FORM ----------------------------------------------------------------------

// usr<k>.frm: the procedure userWork(nnn), called with the diagram number
// after each diagram's expressions: the definitions (the square root of the
// model's definitions is the commuting function sqrt) and the momentum
// rules, then .sort, which ends the diagram's module (FORM takes no
// definition of the next diagram's expressions after these statements in one
// module); after the subprocess's last diagram it ends the program.  The
// user's own work on the diagrams goes before the .sort.
void write_form_procedure(const SubprocessParticles& p, WriterRun& run) {
    const Parameters& parameters = run.input.parameters;
    run.open(numbered("usr%d.frm", p.subprocess));
    // sqrt is declared ahead of the procedure, since the definitions inside it may use the
    // function.
    out_printf("\n#-\nCFunction sqrt;\n#procedure userWork(nnn)\n\n");
    for (std::size_t k = 1; k < parameters.size(); ++k)
        if (used(k) && parameters[k].expression)
            out_printf("id %s=%s;\n", name_of(k), parameter_definition(parameters[k]).c_str());
    write_momentum_rules(p);
    // The last diagram is recognised by its number: with p.calculated equal to 12, the call
    // userWork(12) reaches .end and earlier calls stop at .sort.
    out_printf(".sort\n#if `nnn' == %d\n.end\n#endif\n#endprocedure\n", p.calculated);
    // There is one current output at a time, so this file is finished here, before form_begin
    // opens the sum file.
    finish_output();
}

void form_begin(const SubprocessParticles& p, WriterRun& run) {
    const Parameters& parameters = run.input.parameters;
    // Must precede both files, as the procedure and the symbol list print names from the same
    // table.
    run.name_symbols(p.subprocess, target::form);
    write_form_procedure(p, run);
    run.open(numbered("sum%d.frm", p.subprocess));
    write_banner('*');
    out_printf("vector p1,p2,p3,p4,p5,p6;\n\nSymbols\n");
    // Every parameter name the expressions and the definitions hold: the
    // independent ones, then the dependent ones in parameter order.
    bool first = true;
    // Two passes over the same numbers: with 1 and 3 independent and 2 dependent the list reads 1,
    // 3, 2. The flag first is shared by both passes, so the comma continues from one to the other.
    for (bool dependents : {false, true})
        for (std::size_t k = 1; k < parameters.size(); ++k)
            if (used(k) && parameters[k].expression.has_value() == dependents) {
                out_printf(" %c%s\n", first ? ' ' : ',', name_of(k));
                first = false;
            }
    // Ends the symbol list, then declares den and factor before a diagram uses them. The include
    // brings in userWork, which has to be defined before the first #call.
    out_printf(" ;\nCFunction den;\nSymbol factor;\n#include usr%d.frm\n", p.subprocess);
}

void form_diagram(const DiagramResult& d, const SubprocessParticles& p) {
    const int diagram = d.catalog.diagram;
    out_printf("\n*Diagrama number %d-%d;\n", d.catalog.subprocess, diagram);
    write_diagram_picture(d.record, '*');
    // The string made by numbered lives until the end of this statement, long enough for the call
    // to use its characters.
    write_total_factor(d.result, numbered("Local FACTOR%d = (", diagram).c_str(), ")/(", ");\n");
    // The total factor enters the answer as the plain symbol factor; its value stands apart in the
    // FACTOR expression of the same number.
    out_printf("Local ANS%d = factor*(", diagram);
    write_numerator(d.result);
    out_printf(")");
    for (const Denominator& den : d.result.denominators)
        out_printf("\n *den(%s,%s,%d)", denominator_momentum(den, p).c_str(), output_name(den.mass).c_str(), -den.power);
    // The call follows both Local expressions because its .sort ends the module they belong to.
    out_printf(";\n\n#call userWork(%d)\n", diagram);
}

// Runs the walk with a writer's begin and diagram parts; every subprocess
// file ends with its writer's closing text.
template <typename Begin, typename Diagram>
int run_writer(const WriterInput& input, StageProgress<WalkReport>& progress, Begin begin, Diagram diagram,
               const char* closing) {
    WriterRun run{input};
    // The diagram callback receives no particles, so the begin callback keeps a copy here for the
    // diagrams that follow in the same subprocess.
    SubprocessParticles current;
    ResultWalk walk{[&](const SubprocessParticles& p) {
                        current = p;
                        begin(p, run);
                    },
                    [&](const DiagramResult& d) { diagram(d, current); },
                    [&](const SubprocessParticles&) {
                        out_printf("%s", closing);
                        finish_output();
                    }};
    // The walk is the argument of finish, so it is complete before the files are committed.
    return run.finish(for_each_result(walk, input, progress));
}

}  // namespace

int write_reduce(const WriterInput& input, StageProgress<WalkReport>& progress) {
    return run_writer(input, progress, reduce_begin, reduce_diagram, "finishSum();\nEnd$\n");
}
int write_mathematica(const WriterInput& input, StageProgress<WalkReport>& progress) {
    return run_writer(input, progress, mathematica_begin, mathematica_diagram, "\nfinishSum;\n");
}
// The closing text is a lone FORM comment line, as the procedure userWork has already ended the
// program.
int write_form(const WriterInput& input, StageProgress<WalkReport>& progress) {
    return run_writer(input, progress, form_begin, form_diagram, "*\n");
}
