// The C writer (see c_writer.h).  cservice.c and csqme.c come from the name
// table and the subprocess lines; the cd and cf files from the shared walk
// over the stored results, with the distinct denominators of each
// subprocess collected into tmp/den.inf as its walk begins.
#include "output/c_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/safe_file.h"
#include "base/version.h"
#include "calculation/archive.h"
#include "model/parameters.h"
#include "output/code_writer_base.h"
#include "output/expression_translation.h"
#include "output/factorized_writer.h"
#include "output/output_names.h"
#include "output/output_state.h"
#include "output/output_text.h"

namespace {

// Width of the name and mass tables in cservice.c; shorter processes are padded to it.
constexpr int max_particles = 6;
// Six momenta form 6*5/2 = 15 pairs, so this constant goes with the one above.
constexpr int scalar_products = 15;

void write_c_banner() {
    out_printf("/*******************************\n");
    out_printf("*    %s*\n", version_text);
    out_printf("*******************************/\n");
}

// The files that take momenta say in which order: fed in the order typed,
// the code gives results wrong by factors up to 10^6.
void write_momentum_order() {
    out_printf("%s", "/* The momenta (E,px,py,pz in GeV) of all nin_+nout_ particles come in the\n"
                     "   order pinf_ reports them: the incoming ones first, then the outgoing\n"
                     "   ones in the order of the model's particle table, not as the process was\n"
                     "   typed (e1,E1 -> e2,E2,A in the QED model takes e1 E1 A e2 E2).\n"
                     "   \"n_quorvel -order\" prints that order, one line per subprocess. */\n");
}

void write_includes() { out_printf("#include\"out_int.h\"\n#include\"out_ext.h\"\n#include\"f_c.h\"\n"); }

// --- cservice.c ----------------------------------------------------------------

void write_particle_tables(const std::vector<SubprocessInfo>& subprocesses, int particles, int nvar) {
    out_printf("int pinf_(int nsub,int nprtcl,char * pname, double * pmass)\n{\n");
    out_printf("int n;\n");
    // Seven characters leave room for a name of six and its terminating zero.
    out_printf(" char names[%d][%d][7] =\n{", static_cast<int>(subprocesses.size()), max_particles);
    for (std::size_t s = 0; s < subprocesses.size(); ++s) {
        out_printf("%s{", s ? "\n," : "");
        for (int m = 0; m < max_particles; ++m) {
            const std::vector<std::string>& names = subprocesses[s].names;
            // Positions past the last particle get "***", so a four-particle process ends its row
            // with two of them.
            out_printf("%s\"%s\"", m ? "," : "", m < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(m)].c_str() : "***");
        }
        out_printf("}");
    }
    out_printf("\n};\n");
    out_printf("int nvalue[%d][%d]={\n", static_cast<int>(subprocesses.size()), max_particles);
    for (std::size_t s = 0; s < subprocesses.size(); ++s) {
        out_printf("%s{", s ? "," : "");
        for (int m = 0; m < max_particles; ++m) {
            const std::vector<int>& masses = subprocesses[s].masses;
            // Slot 0 in this table means massless, although va[0] itself holds the collision
            // energy; pinf_ therefore tests n==0 before it reads va.
            out_printf("%s%d", m ? "," : "", m < static_cast<int>(masses.size()) ? masses[static_cast<std::size_t>(m)] : 0);
        }
        out_printf("}\n");
    }
    out_printf("};\n");
    // Subprocesses and particles are numbered from 1; 0 names nothing.
    out_printf("if  (nsub<1 ||nsub>%d||nprtcl<1||nprtcl>%d) return 1;\n", static_cast<int>(subprocesses.size()), particles);
    out_printf("if(pname) strcpy(pname,names[nsub-1][nprtcl-1]);\n");
    out_printf("if(pmass)\n{\n");
    out_printf("  n=nvalue[nsub-1][nprtcl-1];\n");
    // Slots above nvar are dependent parameters. Their values may be out of date after asgn_, so
    // calcFunc recomputes them before the mass is read.
    out_printf("if (n>%d) if (calcFunc()) return FUCTION_ERROR;\n", nvar);
    out_printf("if (n==0) *pmass=0; else *pmass=va[n];\n");
    // A mass parameter may carry a negative sign in the model; the caller gets its absolute value.
    out_printf("if (*pmass<0) (*pmass)=-(*pmass);\n");
    out_printf("}\n");
    out_printf("return 0;\n}\n\n");
}

void write_parameter_functions(const ParameterSlots& slots, const std::vector<Parameter>& parameters) {
    out_printf("int vinf_(int numvar,char * name,double * val)\n{\n");
    // One entry more than there are parameters, because number 0 is Sqrt(S). The names follow
    // slots.order, the order in which write_service fills va, so a number means the same in both.
    out_printf("char names[%d][10]={\"Sqrt(S)\"", slots.total() + 1);
    for (std::size_t k : slots.order) out_printf("\n,\"%s\"", parameters[k].name.c_str());
    out_printf("};\n");
    out_printf("   if(numvar<0||numvar>%d  ) return 1;\n", slots.total());
    out_printf("   if(name) strcpy(name,names[numvar]);\n");
    out_printf("   if(val) *val=va[numvar];\n");
    out_printf("   return 0;\n}\n\n");

    out_printf("int asgn_(int numvar,double newval)\n{\n");
    if (slots.independent > 0) {
        // Only the energy and the independent parameters can be assigned. The new value is merely
        // stored: dependent ones keep their old values until calcFunc runs.
        out_printf("  if(numvar < 0|| numvar>%d) return 1;\n", slots.independent);
        out_printf("   va[numvar]=newval;\n");
    }
    out_printf("   return 0;\n");
    out_printf("}\n\n");

    // The translated definitions take square roots with sqrt itself, so no
    // checking root function is written beside calcFunc.
    out_printf("\nint calcFunc(void)\n{\n");
    out_printf("int err=0;\n");
    // The assignments run in slot order, so a definition that uses another dependent parameter
    // relies on that one having a lower slot. Unused parameters are left out and keep the value va
    // was initialised with.
    for (std::size_t k : slots.order)
        if (parameters[k].expression && output.names[k].used) {
            const std::optional<std::string> definition = translate_expression(*parameters[k].expression);
            out_printf("   %s=%s;\n", output.names[k].name.c_str(), definition ? definition->c_str() : "0");
        }
    out_printf("if(err) return 1; else return 0;\n}\n");
}

// va[0] is sqrt(S): the collision energy, 0 for a decay.
void write_service(const std::vector<SubprocessInfo>& subprocesses, const ParameterSlots& slots, const WriterInput& input) {
    const ProcessData& process = input.process;
    write_c_banner();
    write_momentum_order();
    write_includes();
    // The two width switches start at 0; the cd files test them when they form the propagators.
    out_printf("int gwidth=0;\n");
    out_printf("int rwidth=0;\n");
    // Slot 0 comes on top of the parameters: with 20 of them the array is va[21], and the
    // parameter slots run from 1 to 20.
    out_printf(" double va[%d] ={", slots.total() + 1);
    if (process.incoming == 1) out_printf("0");
    else out_printf("%E", process.energy);
    for (std::size_t k : slots.order) out_printf("\n,%E", input.parameters[k].value);
    out_printf("};\n");
    out_printf("const int %s = %d;\n\n", "nin_", process.incoming);
    out_printf("const int %s = %d;\n\n", "nout_", process.outgoing_count);
    out_printf("const int %s = %d;\n\n", "nprc_", static_cast<int>(subprocesses.size()));
    // The number of independent parameters is passed as the limit above which a mass needs
    // calcFunc.
    write_particle_tables(subprocesses, input.particles(), slots.independent);
    out_printf("const int %s = %d;\n\n", "nvar_", slots.independent);
    out_printf("const int %s = %d;\n\n", "nfunc_", slots.total() - slots.independent);
    write_parameter_functions(slots, input.parameters);
}

// --- csqme.c -------------------------------------------------------------------

void write_dispatcher(const std::vector<SubprocessInfo>& subprocesses, const ParameterSlots& slots,
                      const std::string& process_text) {
    // Subprocesses with nothing calculated or nothing stored get no case in the switch and no
    // declaration. The pointers lead into the caller's vector, which is not changed meanwhile.
    std::vector<const SubprocessInfo*> stored;
    int diagrams_total = 0;
    for (const SubprocessInfo& s : subprocesses)
        if (s.calculated != 0 && s.stored != 0) {
            stored.push_back(&s);
            diagrams_total += s.stored;
        }
    write_c_banner();
    write_momentum_order();
    out_printf("%s double va[%d];\n", "extern", slots.total() + 1);
    out_printf("#include\"out_int.h\"\n#include\"out_ext.h\"\n");
    out_printf("char  processch[] = \"%s\";\n", process_text.c_str());
    out_printf("double DP[%d];\n", scalar_products);
    out_printf("extern DNN ");
    // The final name ends the declaration with a semicolon, the others continue it with a comma.
    for (std::size_t k = 0; k < stored.size(); ++k) out_printf(k + 1 < stored.size() ? "d_%d," : "d_%d;\n", stored[k]->number);
    out_printf("extern FNN ");
    for (int n = 1; n <= diagrams_total; ++n) out_printf(n < diagrams_total ? "F%d," : "F%d;\n", n);
    out_printf("static void sprod_(double*);\n");
    out_printf("static double smpl(int nsub,double*momenta,int * err)\n{\n");
    out_printf(" double ans=0;\n");
    out_printf("switch(nsub)\n{\n");
    // Diagram functions are numbered through the whole process, not anew in each subprocess. With
    // 2 and 3 stored diagrams the first case sums F1 and F2, the second F3, F4 and F5. The cf
    // files must be numbered in this same order.
    int n = 0;
    for (const SubprocessInfo* s : stored) {
        // d_ is called first because it fills the propagator arrays that the F functions multiply
        // by; sprod_ is handed the same momenta before the sum too. The error flag is combined by
        // OR, so an earlier error is not lost.
        out_printf("case %d: *err=*err|d_%d(momenta); sprod_(momenta); ans= ", s->number, s->number);
        for (int k = 0; k < s->stored; ++k) out_printf("+F%d()", ++n);
        out_printf(";\n     break;\n");
    }
    out_printf("}\nreturn ans;\n}\n");
    // smpl is static, so code that calls it has to be part of this same source file, and it is
    // included after the definition.
    out_printf("#include\"sqme0.c\"\n");
}

// --- cd<k>.c -------------------------------------------------------------------

void write_denominator_function(int subprocess, const SubprocessDenominators& dens, int va_size) {
    // The arrays are filled from index 1: first the nw denominators with a width, then the nn
    // without. With nw = 2, number 1 of the second kind has index 3. write_diagram_function
    // applies the same rule, and the two must agree.
    const int nw = dens.with_width, nn = dens.without_width;
    write_c_banner();
    write_includes();
    out_printf("extern double *Q0,*Q1,*Q2;\n");
    out_printf("%s double va[%d];\n", "extern", va_size);
    out_printf("DNN  d_%d;\n", subprocess);
    out_printf("int d_%d(double * momenta)\n{", subprocess);
    out_printf("int I,err=0;\n");
    out_printf("double s0max=0;\n");
    // Q0 exists for denominators with a width, hence its smaller size. The sizes are one larger
    // than the count because element 0 is not used.
    if (nw > 0) {
        out_printf(" double DMASS[%d],DWIDTH[%d];\n", nw + 1, nw + 1);
        // The function runs once per phase space point, so the arrays of the previous call are
        // released before new ones are taken.
        out_printf(" if(Q0!=NULL) free(Q0);\n");
        out_printf(" Q0=(double*)malloc(sizeof(double)*%d);\n", nw + 1);
    }
    out_printf(" for(I=0;I<nin_;I++) s0max=MAX(s0max,momenta[4*I]);\n");
    // The threshold scales with the square of the largest incoming energy, to match the dimension
    // of a denominator: 100 GeV gives 1.E-15*10000 = 1.E-11.
    out_printf("   s0max=1.E-15*s0max*s0max;\n");
    if (nw + nn > 0) {
        out_printf(" if(Q1!=NULL) free(Q1);\n");
        out_printf(" if(Q2!=NULL) free(Q2);\n");
        out_printf(" Q1=(double*)malloc(sizeof(double)*%d);\n", nw + nn + 1);
        out_printf(" Q2=(double*)malloc(sizeof(double)*%d);\n", nw + nn + 1);
    }
    for (const DistinctDenominator& d : dens.distinct) {
        const int index = d.width ? d.number : nw + d.number;
        const char* mass = output_name(d.mass).c_str();
        if (d.width) {
            out_printf("DMASS[%d]=%s;\n", index, mass);
            out_printf("DWIDTH[%d]=%s;\n", index, output_name(d.width).c_str());
        }
        // At this stage Q1 holds the plain M*M - p*p; the loops written further down turn it into
        // the propagator.
        out_printf("Q1[%d]=", index);
        // A massless line gets no mass term, leaving Q1[i]=- sqrMom(...), which is still valid C.
        if (d.mass != 0) out_printf("%s*%s", mass, mass);
        out_printf("- sqrMom(\"");
        // The momentum is passed as a C string with one octal escape per entry: entries 1 and 2
        // give "\1\2".
        for (int c : d.momentum) out_printf("\\%o", c);
        out_printf("\",momenta);\n");
    }
    if (nw > 0) {
        out_printf("for ( I=1;I<= %d;I++)\n {\n", nw);
        out_printf("if (rwidth)");
        // With Q1 = M*M - p*p, the term M - Q1/M equals p*p/M, so this branch uses a width that
        // grows with p*p. On the mass shell Q1 is 0 and both branches agree: M = 100 and W = 2
        // give 1/(200*200).
        out_printf("  Q2[I]=1/(pow_dl(Q1[I],2)+pow_dl((DMASS[I]-Q1[I]/DMASS[I])*DWIDTH[I],2));\n");
        out_printf("else");
        out_printf("  Q2[I]=1/(pow_dl(Q1[I],2)+pow_dl(DMASS[I]*DWIDTH[I],2));\n");
        out_printf("if (gwidth)");
        // Q0 is the factor for diagrams that lack this propagator: with gwidth set it is
        // Q1*Q1/(Q1*Q1+M*M*W*W), otherwise 1. The steps depend on their order, since Q2 and Q0
        // need the plain Q1 that the last line overwrites.
        out_printf("  Q0[I]=Q2[I]*pow_dl(Q1[I],2);\n");
        out_printf("else");
        out_printf("  Q0[I]=1; \n");
        out_printf("  Q1[I]=Q2[I]*Q1[I];\n");
        out_printf("  }\n");
    }
    if (nn > 0) {
        out_printf("for ( I=%d; I<=%d;I++)\n  {\n", nw + 1, nw + nn);
        // Without a width nothing keeps the denominator from zero. A value below the threshold is
        // reported through err and replaced by -s0max, so the division that follows is done with
        // the replacement.
        out_printf("  if( ABS(Q1[I]) < s0max) {err=DENOMINATOR_ERROR;Q1[I]=-s0max;}\n");
        out_printf("  Q1[I]=1/Q1[I];\n");
        out_printf("  Q2[I]=pow_dl(Q1[I],2);\n");
        out_printf("  }\n");
    }
    out_printf("return err;\n");
    out_printf("}\n");
}

// --- cf<n>.c -------------------------------------------------------------------

// The largest number of temporaries of one expression: the file being
// written (the current output's temporary, flushed) is read back from
// offset, and every "tmp[k]=" at a line start is an assignment to temporary k.
int temporaries_after(const SafeFile& written, long offset) {
    // The file is read through a second stream, which sees only what has left the buffer of the
    // first.
    std::fflush(output.file);
    std::FILE* file = open_unlinked(written.temporary(), "rb");
    if (!file) return 0;
    std::fseek(file, offset, SEEK_SET);
    int most = 0;
    char line[2100];
    bool line_start = true;
    // A line longer than the buffer arrives in pieces. line_start is true only after a piece that
    // ended in a newline, so a tmp[k]= that happens to open a later piece is not counted.
    while (std::fgets(line, sizeof line, file)) {
        int k = 0;
        // Indices start at 0, so the size needed is the highest index plus one: tmp[4] as the
        // highest gives 5.
        if (line_start && std::sscanf(line, "tmp[%d]=", &k) == 1) most = std::max(most, k + 1);
        line_start = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(file);
    return most;
}

void write_diagram_function(const SafeFile& file, int n, const DiagramResult& d, const DiagramDenominators& dens, int width_denominators,
                            int threshold, int va_size) {
    out_printf("extern double * Q0, *Q1,*Q2;\n");
    out_printf("%s double va[%d];\n", "extern", va_size);
    out_printf("#include\"out_ext.h\"\n#include\"out_int.h\"\n#include\"f_c.h\"\n");
    write_c_banner();
    out_printf("FNN F%d;\n", n);
    out_printf("double F%d(void)\n{\n", n);
    out_printf("/*\n");
    write_diagram_picture(d.record, ' ');
    out_printf("*/\n");
    out_printf("double TOTNUM,TOTDEN,RNUM;\n");
    // The declarations are known only at the end; their line is kept free.
    std::fflush(output.file);
    const long placeholder = std::ftell(output.file);
    // Eighty blanks are enough for the three declarations: their fixed text takes 42 characters,
    // and three numbers of up to ten digits add 30. Leftover blanks do no harm in C.
    std::fprintf(output.file, "%80s\n", "");

    // One object collects the coefficients and powers of the three polynomials, so they must be
    // read before declare_coefficients writes the block and before the factorized forms refer to
    // it.
    DiagramExpressions expressions;
    const GroupedPolynomial factor_numerator =
        expressions.read_grouped_polynomial(d.result.factor_numerator, d.result.factor_table, threshold);
    const GroupedPolynomial factor_denominator =
        expressions.read_grouped_polynomial(d.result.factor_denominator, d.result.factor_table, threshold);
    const GroupedPolynomial numerator =
        expressions.read_grouped_polynomial(d.result.numerator, d.result.numerator_table, threshold);
    // The coefficients are recomputed only while the flag of this subprocess is set. They are kept
    // in a static array, so other calls find the values of the last computation.
    out_printf("if(calcCoef[%d])\n{\n", d.catalog.subprocess);
    const int coefficients = expressions.declare_coefficients();
    out_printf("}\n");
    // Powers are counted separately for the coefficient block and for the three expressions, with
    // a reset between. The array S serves both, so it gets the larger count: 4 and 7 give double
    // S[7].
    int powers = expressions.count_powers();
    expressions.reset_powers();
    expressions.write_factorized("TOTNUM", factor_numerator);
    expressions.write_factorized("TOTDEN", factor_denominator);
    expressions.write_factorized("RNUM", numerator);
    powers = std::max(powers, expressions.count_powers());

    out_printf("return RNUM*(TOTNUM/TOTDEN)");
    const int nw = width_denominators;
    // Marks the width denominators this diagram has. The remaining ones of the subprocess
    // contribute their Q0 below, so that every diagram carries the same overall width factor when
    // gwidth is set.
    std::vector<bool> contained(static_cast<std::size_t>(nw + 1), false);
    for (const DiagramDenominators::Entry& e : dens.entries) {
        // Width denominators come first in the arrays, the others after them.
        const int index = e.width ? e.number : nw + e.number;
        if (e.width) contained[static_cast<std::size_t>(index)] = true;
        // Q1 holds the propagator and Q2 is taken for a power other than 1: a squared denominator
        // at index 3 gives *Q2[3].
        out_printf("*Q%d[%d]", e.power == 1 ? 1 : 2, index);
    }
    for (int k = 1; k <= nw; ++k)
        if (!contained[static_cast<std::size_t>(k)]) out_printf("*Q0[%d]", k);
    out_printf(";\n}\n\n");

    // Can be counted only now, when the expressions are in the file. The search starts at the
    // placeholder, past the header and the diagram picture.
    const int temporaries = temporaries_after(file, placeholder);
    std::string declarations;
    if (coefficients > 0) declarations += numbered("static double C[%d];", coefficients);
    if (powers > 0) declarations += numbered("double S[%d];", powers);
    if (temporaries > 0) declarations += numbered("double tmp[%d];", temporaries);
    std::fflush(output.file);
    const long end = std::ftell(output.file);
    std::fseek(output.file, placeholder, SEEK_SET);
    // Overwrites the start of the blank line in place without a newline of its own, so the text
    // behind it neither moves nor is cut.
    std::fwrite(declarations.data(), 1, declarations.size(), output.file);
    // Back to the end, so that further output is appended and does not overwrite the body.
    std::fseek(output.file, end, SEEK_SET);
}

// --- The run -------------------------------------------------------------------

struct CRun {
    // Maps parameters to their places in va; the service, dispatcher, denominator and diagram
    // files must share it, as they address one array.
    ParameterSlots slots;
    int threshold = 0;
    // The whole set, renamed into place at the end: a run that fails part
    // way leaves no set of files that the launcher would compile.
    OutputFiles files;

    // The parameters plus slot 0 for sqrt(S). It gives the extern declarations in the cd and cf
    // files the same size as the definition in cservice.c.
    int va_size() const { return slots.total() + 1; }
    // Makes the new file the current output, so the previous one must have been finished first.
    SafeFile& open(const std::string& name) { return start_output(files, name); }
};

}  // namespace

int write_c_output(const WriterInput& input, StageProgress<COutputReport>& panel, StageProgress<WalkReport>& walk) {
    // Stays in force until this function is left, by return or by exception.
    const ThrowingMemoryHook hook;
    CRun run;
    run.slots = parameter_slots(input.parameters);
    run.threshold = grouping_threshold(input.parameters);
    output.target = target::c;
    // Built once, with subprocess number 0, because the C files share one set of names across the
    // subprocesses. It comes before the first file, as the writers look names up in it.
    output.names = build_output_names(input.parameters, input.particles(), 0, target::c);

    const std::optional<std::vector<CatalogEntry>> catalog = read_results_catalog(input);
    // Without a catalog the run ends before a file is opened.
    if (!catalog) return 0;
    const std::vector<SubprocessInfo> subprocesses = read_subprocesses(*catalog, run.slots);

    run.open("cservice.c");
    write_service(subprocesses, run.slots, input);
    finish_output();
    run.open("csqme.c");
    write_dispatcher(subprocesses, run.slots, input.process.text);
    finish_output();
    // write_code_files drives the walk and calls these two hooks. Each opens, writes and finishes
    // its own file, since the output state holds one current file.
    const CodeFileHooks hooks{
        [&](const SubprocessParticles& p, const SubprocessDenominators& denominators) {
            run.open(numbered("cd%d.c", p.subprocess));
            write_denominator_function(p.subprocess, denominators, run.va_size());
            finish_output();
        },
        [&](int n, const DiagramResult& d, const DiagramDenominators& dens, const SubprocessDenominators& denominators) {
            const SafeFile& file = run.open(numbered("cf%d.c", n));
            // Takes the count of width denominators of the whole subprocess, not of this diagram,
            // because the array positions and the Q0 factors depend on it.
            write_diagram_function(file, n, d, dens, denominators.with_width, run.threshold, run.va_size());
            finish_output();
        }};
    const bool complete = write_code_files(hooks, subprocesses, input, panel, walk);
    // The commit does not depend on complete: a walk that returns early still has its files
    // renamed, and only the return value, 1 or 0, tells the caller. An exception leaves before
    // this line.
    run.files.commit();
    return complete;
}
