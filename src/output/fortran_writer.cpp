// The Fortran writer (see fortran_writer.h).  service.f and sqme.f come from
// the name table and the subprocess lines; the d, c and f files from the
// walk the C writer also runs on.  Every line goes through the line writer
// of target 'f' (72 columns, continued with "     >").
#include "output/fortran_writer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/safe_file.h"
#include "base/version.h"
#include "base/work_paths.h"
#include "calculation/archive.h"
#include "model/parameters.h"
#include "model/particles.h"
#include "output/expression_translation.h"
#include "output/factorized_writer.h"
#include "output/output_names.h"
#include "output/output_state.h"
#include "output/output_text.h"

namespace {

// Six particles have 6 * 5 / 2 = 15 pairs. This is the length of the SCLR common block, which the
// routines declare in two forms that have to agree.
constexpr int scalar_products = 15;

struct FortranRun {
    bool quadruple = false;
    std::string suffix;
    const WriterInput* input = nullptr;
    ParameterSlots slots;
    int threshold = 0;
    std::vector<SubprocessInfo> subprocesses;
    // The whole set, renamed into place at the end: a run that fails part
    // way leaves no set of files that the launcher would compile.
    OutputFiles files;

    const char* s() const { return suffix.c_str(); }
    int nin() const { return input->process.incoming; }
    int particles() const { return input->particles(); }
    int nvar() const { return slots.independent; }
    // Independent slots come first, so the dependent parameters are A(nvar+1) to A(nvar+nfun). The
    // generated PMAS uses this split to decide when to call INIT.
    int nfun() const { return slots.total() - slots.independent; }
    int nsub() const { return static_cast<int>(subprocesses.size()); }
    // Adds the file to the set and directs the output to it. Each open is paired with a
    // finish_output before the next one starts.
    SafeFile& open(const std::string& name) { return start_output(files, name); }
};

// The character of scalar product k (1..15): the digits, then "A" on.
char product_character(int k) { return k < 10 ? static_cast<char>('0' + k) : static_cast<char>('A' + k - 10); }

// --- Recurring pieces ----------------------------------------------------------

void write_banner_lines() {
    out_printf("*******************************\n");
    out_printf("*    %s*\n", version_text);
    out_printf("*******************************\n");
}

// The momentum order, as a comment after the banner of the files that take
// momenta: fed in the order typed, the code gives results wrong by factors
// up to 10^6.
void write_momentum_order(const FortranRun& run) {
    out_printf("* The momenta P(0:3,K) in GeV of the NIN+NOUT particles come in\n");
    out_printf("* the order PINF%s reports them:\n", run.s());
    out_printf("* the incoming ones first, then the outgoing ones in the order of\n");
    out_printf("* the model's particle table, not as the process was typed\n");
    out_printf("* (e1,E1 -> e2,E2,A in the QED model takes e1 E1 A e2 E2).\n");
    out_printf("* \"n_quorvel -order\" prints that order, one line per subprocess.\n");
}

void end_unit() { out_printf("      RETURN\n      END\n\n"); }

void implicit(const FortranRun& run) {
    out_printf("      IMPLICIT %s(A-H,O-Z)\n", run.quadruple ? "REAL*16" : "DOUBLE PRECISION ");
}

void vars(const FortranRun& run) {
    // Without parameters the block is left out, as Fortran 77 has no array of length zero.
    if (run.slots.total() > 0) out_printf("      COMMON/VARS%s/A(%d)\n", run.s(), run.slots.total());
}

// One flag per subprocess: SMPL sets L(NSUB) to 1 after its sum, INIT clears all flags, and a
// diagram function calls its CC routine while the flag is 0.
void logg(const FortranRun& run) { out_printf("      COMMON/LOGG%s/L(%d)\n", run.s(), run.nsub()); }

void wdth(const FortranRun& run) {
    out_printf("      LOGICAL GWIDTH,RWIDTH\n");
    out_printf("      COMMON/WDTH%s/ GWIDTH,RWIDTH\n", run.s());
}

// Names the scalar products one by one, P1 to P9 and then PA to PF, over the same storage that
// sclrpp sees as the array PP. Changing the order or the number in one of them would shift the
// values in the other.
void sclr(const FortranRun& run) {
    out_printf("      COMMON/SCLR%s/P1,P2,P3", run.s());
    for (int k = 4; k <= scalar_products; ++k) out_printf(",P%c", product_character(k));
    out_printf("\n");
}

void sclrpp(const FortranRun& run) { out_printf("      COMMON/SCLR%s/PP(%d)\n", run.s(), scalar_products); }

// A value as a double-precision constant: "%15.6E" with the exponent letter D.
std::string fortran_number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%15.6E", value);
    std::string text = buffer;
    // A constant with E would be single precision in Fortran. 91.1884 becomes 9.118840D+01, padded
    // with blanks in front.
    std::replace(text.begin(), text.end(), 'E', 'D');
    return text;
}

// "FUNCTION name()" returning a constant.
void constant_function(const FortranRun& run, const char* name, int value) {
    // No IMPLICIT line is written here, so the default typing applies. The names passed in begin
    // with N or L, which makes these functions integer; another first letter would make a function
    // real.
    out_printf("      FUNCTION %s%s()\n", name, run.s());
    out_printf("         %s%s=%d\n", name, run.s(), value);
    end_unit();
}

// --- service.f -------------------------------------------------------------------

void write_pinf(const FortranRun& run) {
    out_printf("      FUNCTION PINF%s(NSUB,NPRTCL)\n", run.s());
    out_printf("      CHARACTER*6 PINF%s,NAMES(%d,%d)\n", run.s(), run.nsub(), run.particles());
    // One DATA statement fills one row of NAMES, which is indexed by the subprocess number and
    // then by the position in momentum order.
    for (const SubprocessInfo& sub : run.subprocesses) {
        out_printf("      DATA ( NAMES(%d,I),I=1,%d)/", sub.number, run.particles());
        for (int m = 0; m < run.particles(); ++m) {
            const std::size_t at = static_cast<std::size_t>(m);
            // The stars fill up a subprocess with fewer names, because a DATA list must have as
            // many values as the elements it sets.
            out_printf("%s%c%s%c", m ? "," : "", '\'', at < sub.names.size() ? sub.names[at].c_str() : "***", '\'');
        }
        out_printf("/\n");
    }
    out_printf("      PINF%s=NAMES(NSUB,NPRTCL)\n", run.s());
    end_unit();
}

// Both routines reach the independent parameters alone. The number serves directly as the index of
// A, because those parameters have the first slots.
void write_vinf_asgn(const FortranRun& run) {
    const std::vector<Parameter>& parameters = run.input->parameters;
    out_printf("      SUBROUTINE VINF%s(NUMVAR,NAME,VAL)\n", run.s());
    implicit(run);
    // Declared apart from the IMPLICIT line, so the caller passes double precision even when the
    // generated code calculates in quadruple; ASGN does the same with VALNEW.
    out_printf("      DOUBLE PRECISION VAL\n");
    vars(run);
    // With no independent parameter the name array and its DATA would be empty, so the routine is
    // written without a body.
    if (run.nvar() > 0) {
        out_printf("      CHARACTER*6 NAMES(%d),NAME\n", run.nvar());
        out_printf("      SAVE\n");
        out_printf("      DATA NAMES/");
        for (int k = 0; k < run.nvar(); ++k)
            out_printf("%s'%s'", k ? "," : "", parameters[run.slots.order[static_cast<std::size_t>(k)]].name.c_str());
        out_printf("/\n");
        out_printf("      IF (NUMVAR.GT.%d) RETURN\n", run.nvar());
        out_printf("      NAME=NAMES(NUMVAR)\n");
        out_printf("      VAL=A(NUMVAR)\n");
    }
    end_unit();

    out_printf("      SUBROUTINE ASGN%s(NUMVAR,VALNEW)\n", run.s());
    implicit(run);
    out_printf("      DOUBLE PRECISION VALNEW\n");
    vars(run);
    out_printf("      SAVE\n");
    if (run.nvar() > 0) {
        // A number outside 1 to nvar is ignored without a message. The assignment itself
        // recomputes nothing; INIT notices the changed value at its next call.
        out_printf("      IF((NUMVAR.LT.1).OR.(NUMVAR.GT.%d)) RETURN\n", run.nvar());
        out_printf("      A(NUMVAR)=VALNEW\n");
    }
    end_unit();
}

// A mass that is a dependent parameter (slot beyond nvar) is brought up to
// date by INIT first.
void write_pmas(const FortranRun& run) {
    out_printf("      SUBROUTINE PMAS%s(NSUB,NPRTCL,VAL)\n", run.s());
    implicit(run);
    out_printf("      DIMENSION NVALUE(%d,%d)\n", run.nsub(), run.particles());
    vars(run);
    out_printf("      SAVE\n");
    for (const SubprocessInfo& sub : run.subprocesses) {
        out_printf("      DATA ( NVALUE(%d,I),I=1,%d)/", sub.number, run.particles());
        for (int m = 0; m < run.particles(); ++m) {
            const std::size_t at = static_cast<std::size_t>(m);
            // NVALUE holds slots of A, not masses, so a mass changed later through ASGN is picked
            // up. A missing particle gets 0, which the generated code answers with a mass of zero.
            out_printf("%s%d", m ? "," : "", at < sub.masses.size() ? sub.masses[at] : 0);
        }
        out_printf("/\n");
    }
    out_printf("      N=NVALUE(NSUB,NPRTCL)\n");
    out_printf("      IF (N.GT.%d) CALL INIT%s\n", run.nvar(), run.s());
    out_printf("      IF (N.EQ.0)  THEN \n");
    out_printf("         VAL=0\n");
    if (run.slots.total() > 0) {
        out_printf("      ELSE\n");
        out_printf("         VAL=A(N)\n");
    }
    // A mass parameter may have a negative value; the caller gets its absolute value.
    out_printf("      IF(VAL.LT.0) VAL=-VAL\n");
    out_printf("      ENDIF\n");
    end_unit();
}

// The definition of a dependent parameter after "name=": 61 - (length of the
// name) characters on the first line, then continuation lines of 65.
void write_definition(const std::string& name, const std::string& definition) {
    out_printf("         %s=", name.c_str());
    // Nine blanks, the name, the equals sign and 61 minus the name's length end at column 71. A
    // continuation line has six characters before its 65 and ends there too, inside the 72 columns
    // of fixed form. A name of 61 or more characters still leaves one character per line.
    const std::size_t first = static_cast<std::size_t>(std::max<int>(1, 61 - static_cast<int>(name.size())));
    out_printf("%s\n", definition.substr(0, first).c_str());
    for (std::size_t at = first; at < definition.size(); at += 65)
        out_printf("     .%s\n", definition.substr(at, 65).c_str());
}

// INIT keeps the independent parameters it last saw in AMEM; when one has
// changed (or on the first call) it computes the dependent ones again and
// clears L, so that every diagram computes its coefficients again.
void write_init(const FortranRun& run) {
    const std::vector<Parameter>& parameters = run.input->parameters;
    out_printf("      SUBROUTINE INIT%s\n", run.s());
    implicit(run);
    logg(run);
    out_printf("      LOGICAL RECALC \n");
    if (run.nvar() > 0) out_printf("      DIMENSION  AMEM(%d)\n", run.nvar());
    vars(run);
    out_printf("      SAVE\n");
    // Starting as true makes the first call compute the dependent parameters even if the memory
    // happens to equal the current values.
    out_printf("      DATA RECALC/.TRUE./,P1MEM/0.D0/\n");
    if (run.nvar() > 0) {
        // The loop goes on after a difference, so one call brings all of AMEM up to date. Leaving
        // early would make the next call find another difference and compute again.
        out_printf("      DO 1 I=1,%d\n", run.nvar());
        out_printf("         IF (A(I).NE.AMEM(I)) THEN\n");
        out_printf("            RECALC=.TRUE.\n");
        out_printf("            AMEM(I)=A(I)\n");
        out_printf("         ENDIF\n");
        out_printf("1     CONTINUE\n");
    }
    out_printf("      IF (RECALC) THEN\n");
    out_printf("         DO 2 I=1,%d\n", run.nsub());
    // Label 2 closes the loop on this very statement, so all subprocess flags are cleared before
    // the definitions are evaluated.
    out_printf("2        L(I)=0\n");
    // In slot order the dependent parameters follow their order in the table, so a definition may
    // use dependent parameters that stand earlier. Those not marked as used get no assignment and
    // keep their value from VINI.
    for (std::size_t k : run.slots.order)
        if (parameters[k].expression && output.names[k].used) {
            const std::optional<std::string> definition = translate_expression(*parameters[k].expression, run.quadruple);
            write_definition(output.names[k].name, definition ? *definition : "0");
        }
    out_printf("         RECALC=.FALSE.\n");
    out_printf("      ENDIF\n");
    end_unit();
}

// SQRTS is the collision energy (a decay has none); the parameters get the
// values of the session.
void write_vini(const FortranRun& run) {
    const std::vector<Parameter>& parameters = run.input->parameters;
    const bool collision = run.nin() == 2;
    out_printf("      SUBROUTINE VINI%s\n", run.s());
    implicit(run);
    out_printf("      DOUBLE PRECISION SQRTS\n");
    vars(run);
    // SQRTS is declared in any case but shared through the common block for collisions alone,
    // where it also gets its value.
    if (collision) out_printf("      COMMON/SQS%s/SQRTS\n", run.s());
    logg(run);
    wdth(run);
    out_printf("      SAVE\n");
    out_printf("      GWIDTH=.FALSE.\n");
    out_printf("      RWIDTH=.FALSE.\n");
    if (collision) out_printf("      SQRTS=%s\n", fortran_number(run.input->process.energy).c_str());
    // Dependent parameters get their session values too, so A is filled completely before the
    // first INIT.
    for (int k = 1; k <= run.slots.total(); ++k)
        out_printf("      A(%d)=%s\n", k, fortran_number(parameters[run.slots.order[static_cast<std::size_t>(k - 1)]].value).c_str());
    end_unit();
}

void write_cpth(const FortranRun& run) {
    std::string path = work_paths.install_prefix;
    // The slash at the end is dropped, since the separator is handed out on its own in D_SLASH.
    if (!path.empty() && path.back() == '/') path.pop_back();
    out_printf("      SUBROUTINE CPTH%s(PATH,D_SLASH,F_SLASH)\n", run.s());
    out_printf("      CHARACTER*60 PATH\n");
    out_printf("      CHARACTER*1 D_SLASH,F_SLASH\n");
    out_printf("      PATH='%s'\n", path.c_str());
    out_printf("      D_SLASH='%c'\n", '/');
    out_printf("      F_SLASH='%c'\n", '/');
    end_unit();
}

void write_service(const FortranRun& run) {
    write_banner_lines();
    write_momentum_order(run);
    constant_function(run, "NIN", run.nin());
    constant_function(run, "NOUT", run.input->process.outgoing_count);
    constant_function(run, "LENR", run.quadruple ? 16 : 8);
    constant_function(run, "NPRC", run.nsub());
    write_pinf(run);
    constant_function(run, "NVAR", run.nvar());
    constant_function(run, "NFUN", run.nfun());
    write_vinf_asgn(run);
    write_pmas(run);
    write_init(run);
    write_vini(run);
    write_cpth(run);
}

// --- sqme.f ------------------------------------------------------------------------

// A run of equal outgoing particles: its shift (the momentum number before
// its first particle) and its length.
struct IdenticalRun {
    int shift = 0;
    int length = 0;
};

// Compares neighbours only, so equal particles have to be adjacent in momentum order. For e1, E1,
// A, A, A with two incoming particles the result is one run with shift 2 and length 3.
std::vector<IdenticalRun> identical_runs(const SubprocessInfo& sub, int nin) {
    std::vector<IdenticalRun> runs;
    const int n = static_cast<int>(sub.names.size());
    // Starts after the incoming particles, which are never exchanged, even when they are equal.
    for (int start = nin; start < n;) {
        int end = start + 1;
        while (end < n && sub.names[static_cast<std::size_t>(end)] == sub.names[static_cast<std::size_t>(start)]) ++end;
        // A single particle makes no run; the longest possible runs must still have an SBS
        // function, which exist for 2 to 5.
        if (end - start >= 2) runs.push_back({start, end - start});
        start = end;
    }
    return runs;
}

int factorial(int r) { return r <= 1 ? 1 : r * factorial(r - 1); }

// SME of subprocess k: SMPL averaged over the permutations of each run of
// identical outgoing particles (SBSr sums the r! orders of r particles).
// With two runs, the pair is swapped by hand around the sum over the other
// run.  Five outgoing particles at most leave no room for three runs.
void write_symmetrisation(const FortranRun& run, const SubprocessInfo& sub) {
    const std::vector<IdenticalRun> runs = identical_runs(sub, run.nin());
    if (runs.empty()) {
        out_printf("      SME=SMPL%s(%d)\n", run.s(), sub.number);
    } else if (runs.size() == 1) {
        // Two photons at positions 3 and 4 in subprocess 1 give SBS2(2,1)/2: the sum over both
        // orders divided by 2!.
        out_printf("      SME=SBS%d%s(%d,%d)/%d\n", runs[0].length, run.s(), runs[0].shift, sub.number, factorial(runs[0].length));
    } else {
        const bool first_is_pair = runs[0].length == 2;
        const IdenticalRun& pair = first_is_pair ? runs[0] : runs[1];
        const IdenticalRun& other = first_is_pair ? runs[1] : runs[0];
        // SBS leaves the scalar products as it found them, so the swap after it exchanges just the
        // pair. A decay with a pair at 2, 3 and a triple at 4, 5, 6 gives SBS3 with shift 3,
        // SWAP(2,3), SBS3 again and a division by 2 * 3! = 12.
        out_printf("      SME=SBS%d%s(%d,%d)\n", other.length, run.s(), other.shift, sub.number);
        // The pair is not swapped back. That does no harm, because SQME computes PP again from the
        // momenta at its next call.
        out_printf("      CALL SWAP%s(%d,%d)\n", run.s(), pair.shift + 1, pair.shift + 2);
        out_printf("      SME=(SME+SBS%d%s(%d,%d))/%d\n", other.length, run.s(), other.shift, sub.number,
                   2 * factorial(other.length));
    }
}

void write_sqme_function(const FortranRun& run) {
    const int n = run.particles();
    out_printf("      FUNCTION SQME%s(NSUB,P)\n", run.s());
    implicit(run);
    out_printf("      DIMENSION P(0:3,%d)\n", n);
    sclrpp(run);
    out_printf("      DOUBLE PRECISION SQME%s\n", run.s());
    out_printf("      SAVE\n");
    out_printf("      DO 1 J=2,%d\n", n);
    out_printf("      DO 1 I=1,J-1\n");
    // Stores p_I.p_J for I < J at I + (J-1)(J-2)/2, the same numbering that INDX and
    // write_virtuality use. The three formulas must be changed together.
    out_printf("        PP(I+((J-1)*(J-2))/2) =");
    out_printf(" P(0,I)*P(0,J)-P(1,I)*P(1,J)-P(2,I)*P(2,J)-P(3,I)*P(3,J)\n");
    out_printf("1     CONTINUE\n");
    // INIT comes after the scalar products and before any SMPL, so that the dependent parameters
    // and the flags L are up to date when the diagrams are computed.
    out_printf("      CALL INIT%s\n", run.s());
    for (const SubprocessInfo& sub : run.subprocesses) {
        out_printf("      %sIF(NSUB.EQ.%d) THEN\n", sub.number > 1 ? "ELSE" : "", sub.number);
        write_symmetrisation(run, sub);
    }
    out_printf("      END IF\n");
    out_printf("      SQME%s=SME\n", run.s());
    end_unit();
}

// Symmetric in its arguments, so callers need not order them: INDX(3,1) is 1 + 2*1/2 = 2 and
// INDX(5,6) is 5 + 5*4/2 = 15. The arguments must differ, since a particle has no entry with
// itself.
void write_indx(const FortranRun& run) {
    out_printf("      FUNCTION INDX%s(K,L)\n", run.s());
    out_printf("      I=MIN(K,L)\n");
    out_printf("      J=MAX(K,L)\n");
    out_printf("      INDX%s=I+(J-1)*(J-2)/2\n", run.s());
    end_unit();
}

// SBSr(ISHFT,NSUB): the sum of SMPL over the r! orders of the particles
// ISHFT+1 .. ISHFT+r, each order made by swaps that end where they began.
void write_permutation_sums(const FortranRun& run) {
    const char* s = run.s();
    out_printf("      FUNCTION SBS2%s(ISHFT,NSUB)\n", s);
    implicit(run);
    out_printf("      SBS2%s=0\n", s);
    // Two swaps of the same pair: the first gives the exchanged order, the second the original
    // one, each followed by a sum.
    out_printf("      DO 1 I=1,2\n");
    out_printf("      CALL SWAP%s(2+ISHFT,1+ISHFT)\n", s);
    out_printf("      SBS2%s=SBS2%s+SMPL%s(NSUB)\n", s, s, s);
    out_printf("1      CONTINUE\n");
    end_unit();

    out_printf("      FUNCTION SBS3%s(ISHFT,NSUB)\n", s);
    implicit(run);
    out_printf("      SBS3%s=0\n", s);
    // The two swaps of a round together make a cyclic exchange of three particles, so three rounds
    // restore the start. With two sums per round all six orders are met once.
    out_printf("      DO 1 I=1,3\n");
    out_printf("      CALL SWAP%s(3+ISHFT,2+ISHFT)\n", s);
    out_printf("      SBS3%s=SBS3%s+SMPL%s(NSUB)\n", s, s, s);
    out_printf("      CALL SWAP%s(3+ISHFT,1+ISHFT)\n", s);
    out_printf("      SBS3%s=SBS3%s+SMPL%s(NSUB)\n", s, s, s);
    out_printf("1      CONTINUE\n");
    end_unit();

    // Built on the next smaller sum: each of the first r-1 particles is put in the last place in
    // turn, SBS(r-1) runs over the others, and the swap is undone. The call after the loop adds
    // the case with the last particle in its own place, so r = 4 gives 4 * 6 = 24 orders.
    for (int r : {4, 5}) {
        out_printf("      FUNCTION SBS%d%s(ISHFT,NSUB)\n", r, s);
        implicit(run);
        out_printf("      SBS%d%s=0\n", r, s);
        out_printf("      DO 1 I=1,%d\n", r - 1);
        out_printf("      CALL SWAP%s(%d+ISHFT,I+ISHFT)\n", s, r);
        out_printf("      SBS%d%s%s=SBS%d%s+SBS%d%s(ISHFT,NSUB)\n", r, s, r == 4 ? " " : "", r, s, r - 1, s);
        out_printf("      CALL SWAP%s(%d+ISHFT,I+ISHFT)\n", s, r);
        out_printf("1      CONTINUE\n");
        out_printf("      SBS%d%s=SBS%d%s+SBS%d%s(ISHFT,NSUB)\n", r, s, r, s, r - 1, s);
        end_unit();
    }
}

void write_swap(const FortranRun& run) {
    const char* s = run.s();
    out_printf("      SUBROUTINE SWAP%s(I,J)\n", s);
    implicit(run);
    sclrpp(run);
    out_printf("      SAVE\n");
    out_printf("      DO 1 I0=1,NIN%s()+NOUT%s()\n", s, s);
    out_printf("        IF(I0.NE.I.AND.I0.NE.J)THEN\n");
    out_printf("          A=PP(INDX%s(I0,I))\n", s);
    out_printf("          PP(INDX%s(I0,I))=PP(INDX%s(I0,J))\n", s, s);
    out_printf("          PP(INDX%s(I0,J))=A\n", s);
    out_printf("        END IF\n");
    out_printf("1      CONTINUE\n");
    end_unit();
}

// SMPL: the sum of the diagram functions of a subprocess after its D, the
// terms "+F<n>()" on lines "S=S..." of at most 72 characters.
void write_smpl(const FortranRun& run) {
    out_printf("      FUNCTION SMPL%s(NSUB)\n", run.s());
    implicit(run);
    logg(run);
    out_printf("      SAVE\n");
    // Runs on over all subprocesses. The numbers must agree with those write_code_files gives the
    // diagram files, or the sum would call functions that don't exist.
    int diagram = 0;
    for (const SubprocessInfo& sub : run.subprocesses) {
        out_printf(sub.number == 1 ? "      IF(NSUB.EQ.%d) THEN\n" : "      ELSE IF(NSUB.EQ.%d) THEN\n", sub.number);
        out_printf("      S=0\n");
        if (sub.calculated != 0) {
            // D computes the propagator factors that the diagram functions read from the common
            // block, so it must come before the sum. After a swap SMPL runs again, and D with it,
            // on the new scalar products.
            out_printf("      CALL D%d%s\n", sub.number, run.s());
            std::size_t length = 72;  // the first term opens the first line
            for (int k = 0; k < sub.stored; ++k) {
                const std::string term = numbered("+F%d", ++diagram) + run.suffix + "()";
                // A new line begins when the term would pass column 72. "      S=S" takes nine
                // characters, so ten terms of six characters fit, ending at column 69.
                if (length + term.size() > 72) {
                    out_printf("\n      S=S");
                    length = 9;
                }
                out_printf("%s", term.c_str());
                length += term.size();
            }
        }
        out_printf("\n");
    }
    out_printf("      END IF\n");
    // Set after the sum, when each function called has had its coefficients computed. Setting it
    // earlier would make the functions skip their CC call and use unset coefficients.
    out_printf("      L(NSUB)=1\n");
    out_printf("      SMPL%s=S\n", run.s());
    end_unit();
}

void write_sqme(const FortranRun& run) {
    write_banner_lines();
    write_momentum_order(run);
    write_sqme_function(run);
    write_indx(run);
    write_permutation_sums(run);
    write_swap(run);
    write_smpl(run);
}

// --- d<k>.f ----------------------------------------------------------------------

// "COMMON /U<k>/ Q0(Nw),Q1(N),Q2(N)", or nothing without denominators.
void write_denominator_common(const FortranRun& run, int subprocess, const SubprocessDenominators& dens) {
    // Q0 exists for the denominators with a width, Q1 and Q2 for all of them. The D routine and
    // the diagram functions both declare the block through this function, so the layouts can't
    // drift apart.
    const int nw = dens.with_width, all = dens.with_width + dens.without_width;
    if (all == 0) return;
    out_printf("      COMMON /U%d%s/ ", subprocess, run.s());
    if (nw > 0) out_printf("Q0(%d),", nw);
    out_printf("Q1(%d),Q2(%d)\n", all, all);
}

// Q1 = M^2 - q^2 for q the signed sum of the momenta (incoming +, outgoing
// -): M^2 minus the squared masses of the momenta and twice the signed
// scalar products.  The first momentum whose mass is the propagator's
// cancels against it, so that the difference is not taken of two equal
// large numbers.
void write_virtuality(const FortranRun& run, const SubprocessParticles& particles, const DistinctDenominator& d, int index) {
    out_printf("      Q1(%d)=", index);
    bool cancelled = false;
    for (int m : d.momentum) {
        const int mass = parameter_position(particle(particles.at(m)).mass_name);
        if (mass == 0) continue;
        // At most one mass is cancelled, hence the flag. For an electron line with a photon
        // attached, M^2 and the electron's mass squared drop out and just the scalar product is
        // left.
        if (!cancelled && mass == d.mass) {
            cancelled = true;
            continue;
        }
        out_printf("-%s**2", output_name(mass).c_str());
    }
    // M^2 is written out when no external mass cancelled it; a massless propagator needs no term.
    if (!cancelled && d.mass != 0) out_printf("+%s**2", output_name(d.mass).c_str());
    out_printf("-2*(");
    for (std::size_t i = 1; i < d.momentum.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const int a = std::min(d.momentum[i], d.momentum[j]), b = std::max(d.momentum[i], d.momentum[j]);
            // Products within one side get a plus, those between incoming and outgoing a minus.
            // For momenta 1 and 3 with two incoming, the index is 1 + 2*1/2 = 2 and the term is
            // -P2.
            const bool same_side = (a <= run.nin()) == (b <= run.nin());
            out_printf("%cP%c", same_side ? '+' : '-', product_character(a + (b - 1) * (b - 2) / 2));
        }
    out_printf(")\n");
}

void write_denominator_routine(const FortranRun& run, const SubprocessParticles& particles, const SubprocessDenominators& dens) {
    const int nw = dens.with_width, nn = dens.without_width;
    write_banner_lines();
    out_printf("      SUBROUTINE D%d%s\n", particles.subprocess, run.s());
    implicit(run);
    logg(run);
    vars(run);
    wdth(run);
    sclr(run);
    write_denominator_common(run, particles.subprocess, dens);
    if (nw > 0) out_printf("      DIMENSION DMASS(%d),DWIDTH(%d)\n", nw, nw);
    out_printf("      SAVE\n");
    for (const DistinctDenominator& d : dens.distinct) {
        // Both kinds are numbered from 1 on their own; those with a width take the first nw
        // places. With nw = 2, the first denominator without a width is stored at 3.
        // write_diagram_function uses the same rule.
        const int index = d.width ? d.number : nw + d.number;
        if (d.width) {
            out_printf("      DMASS(%d)=%s\n", index, output_name(d.mass).c_str());
            out_printf("      DWIDTH(%d)=%s\n", index, output_name(d.width).c_str());
        }
        write_virtuality(run, particles, d, index);
    }
    if (nw > 0) {
        out_printf("      DO 2 I=1,%d\n", nw);
        out_printf("      IF (RWIDTH) THEN\n");
        // With RWIDTH the term M - Q1/M equals q^2/M, because Q1 still holds M^2 - q^2 here. The
        // width then grows with q^2 and takes its nominal value at q^2 = M^2.
        out_printf("        Q2(I)=1/(Q1(I)**2+((DMASS(I)-Q1(I)/DMASS(I))*DWIDTH(I))**2)\n");
        out_printf("      ELSE\n");
        out_printf("        Q2(I)=1/(Q1(I)**2+(DMASS(I)*DWIDTH(I))**2)\n");
        out_printf("      ENDIF\n");
        out_printf("      IF (GWIDTH) THEN\n");
        // This is the factor by which a width changes the squared propagator, (M^2 - q^2)^2 over
        // the same plus the width term. Diagrams without this propagator are multiplied by it, so
        // that all diagrams of the subprocess are treated alike.
        out_printf("        Q0(I)=Q2(I)*Q1(I)**2\n");
        out_printf("      ELSE\n");
        out_printf("        Q0(I)=1 \n");
        out_printf("      ENDIF\n");
        // Must be the last step of the loop: Q2 and Q0 above need the bare M^2 - q^2, which is
        // overwritten here by the finished propagator.
        out_printf("        Q1(I)=Q2(I)*Q1(I)\n");
        out_printf("2     CONTINUE\n");
    }
    if (nn > 0) {
        out_printf("      DO 3 I=%d,%d\n", nw + 1, nw + nn);
        // The inverse comes first, so that Q2 is the square of the propagator and not of its
        // denominator.
        out_printf("        Q1(I)=1/Q1(I)\n");
        out_printf("        Q2(I)=Q1(I)**2\n");
        out_printf("3     CONTINUE\n");
    }
    end_unit();
}

// --- c<n>.f and f<n>.f -------------------------------------------------------------

// A line of 72 blanks whose start takes, once the unit is written, the
// dimension of the coefficient array (at least 1).
class DimensionLine {
public:
    DimensionLine() {
        // Buffered text is written out before the position is taken, so at_ points to the start of
        // the blank line that follows.
        std::fflush(output.file);
        at_ = std::ftell(output.file);
        out_printf("%72s\n", "");
    }
    void fill(int coefficients) const {
        // Needs to fit into the 72 blanks, otherwise it would overwrite the line after them. What
        // it doesn't cover stays blank, which Fortran ignores.
        const std::string text = numbered("      DIMENSION C(%d)", std::max(coefficients, 1));
        std::fflush(output.file);
        const long end = std::ftell(output.file);
        std::fseek(output.file, at_, SEEK_SET);
        std::fwrite(text.data(), 1, text.size(), output.file);
        // Back to the end, so that whatever is written next doesn't land on the text after the
        // dimension line.
        std::fseek(output.file, end, SEEK_SET);
    }

private:
    long at_ = 0;
};

// CC<n>(C): the polynomial coefficients of the diagram, C(1), C(2), ...
int write_coefficient_routine(const FortranRun& run, int n, DiagramExpressions& expressions) {
    write_banner_lines();
    out_printf("      SUBROUTINE CC%d%s(C)\n", n, run.s());
    implicit(run);
    vars(run);
    sclr(run);
    const DimensionLine dimension;
    out_printf("      SAVE\n");
    // This also gives the polynomial coefficients their names C(k), which the diagram function
    // needs; this routine must therefore run first for each diagram. The number is known only now,
    // so the dimension line above is filled in afterwards.
    const int coefficients = expressions.declare_coefficients();
    end_unit();
    dimension.fill(coefficients);
    return coefficients;
}

// F<n>(): its coefficients once after every change of a parameter (L of its
// subprocess clear), then RNUM*(TOTNUM/TOTDEN) times its propagator factors
// and the width factors Q0 of the width propagators it lacks.
void write_diagram_function(const FortranRun& run, int n, const DiagramResult& d, const DiagramDenominators& dens,
                            const SubprocessDenominators& subprocess, DiagramExpressions& expressions,
                            const GroupedPolynomial (&parts)[3], int coefficients) {
    const std::string name = numbered("F%d", n) + run.suffix;
    // The power variables made for the CC routine are local to it. Without the reset this function
    // would use S variables that it never sets.
    expressions.reset_powers();
    write_banner_lines();
    out_printf("      FUNCTION %s()\n", name.c_str());
    write_diagram_picture(d.record, '*');
    implicit(run);
    logg(run);
    vars(run);
    sclr(run);
    write_denominator_common(run, d.catalog.subprocess, subprocess);
    const DimensionLine dimension;
    out_printf("      SAVE\n");
    // C is local and kept by SAVE between calls, so the coefficients survive until INIT clears the
    // flag of the subprocess again.
    out_printf("      IF(L(%d).EQ.0) CALL CC%d%s(C)\n", d.catalog.subprocess, n, run.s());
    expressions.write_factorized("TOTNUM", parts[0]);
    expressions.write_factorized("TOTDEN", parts[1]);
    expressions.write_factorized("RNUM", parts[2]);
    // TOTNUM and TOTDEN are real under the IMPLICIT line, so this quotient is not cut to an
    // integer.
    out_printf("      %s=RNUM*(TOTNUM/TOTDEN)", name.c_str());
    const int nw = subprocess.with_width;
    // One element more than there are widths, since the numbers start at 1 and element 0 is
    // unused.
    std::vector<bool> contained(static_cast<std::size_t>(nw + 1), false);
    for (const DiagramDenominators::Entry& e : dens.entries) {
        // Width denominators come first in the arrays, the others after them.
        const int index = e.width ? e.number : nw + e.number;
        if (e.width) contained[static_cast<std::size_t>(index)] = true;
        // Power 1 takes the propagator Q1, any other power its square form Q2.
        out_printf("*Q%d(%d)", e.power == 1 ? 1 : 2, index);
    }
    // With two width denominators and a diagram that has just the first, the line ends in
    // *Q1(1)*Q0(2).
    for (int k = 1; k <= nw; ++k)
        if (!contained[static_cast<std::size_t>(k)]) out_printf("*Q0(%d)", k);
    out_printf("\n");
    end_unit();
    dimension.fill(coefficients);
}

void write_diagram_files(FortranRun& run, int n, const DiagramResult& d, const DiagramDenominators& dens,
                         const SubprocessDenominators& subprocess) {
    // One object serves both files of the diagram, so the function refers to the same coefficients
    // the routine computes. All three polynomials are read before anything is written, because the
    // coefficients of each of them belong into CC.
    DiagramExpressions expressions;
    const GroupedPolynomial parts[3] = {
        expressions.read_grouped_polynomial(d.result.factor_numerator, d.result.factor_table, run.threshold),
        expressions.read_grouped_polynomial(d.result.factor_denominator, d.result.factor_table, run.threshold),
        expressions.read_grouped_polynomial(d.result.numerator, d.result.numerator_table, run.threshold)};
    run.open(numbered("c%d.f", n));
    const int coefficients = write_coefficient_routine(run, n, expressions);
    finish_output();
    run.open(numbered("f%d.f", n));
    write_diagram_function(run, n, d, dens, subprocess, expressions, parts, coefficients);
    finish_output();
}

}  // namespace

int write_fortran_output(const WriterInput& input, bool quadruple, const std::string& suffix,
                         StageProgress<CodeOutputReport>& panel, StageProgress<WalkReport>& walk) {
    const ThrowingMemoryHook hook;
    FortranRun run;
    run.quadruple = quadruple;
    run.suffix = suffix;
    run.input = &input;
    run.slots = parameter_slots(input.parameters);
    run.threshold = grouping_threshold(input.parameters);
    // The target must be set before anything is printed or translated: the line writer, the
    // expression translation and the factorised writer all read it from the global state.
    output.target = target::fortran;
    output.names = build_output_names(input.parameters, input.particles(), 0, target::fortran);

    const std::optional<std::vector<CatalogEntry>> catalog = read_results_catalog(input);
    // Leaves before the first file is opened, so missing results produce no output at all.
    if (!catalog) return 0;
    run.subprocesses = read_subprocesses(*catalog, run.slots);

    // These two files need just the subprocess list and the parameters, so they are written ahead
    // of the walk. sqme.f already names the D and F units that the hooks write afterwards.
    run.open("service.f");
    write_service(run);
    finish_output();
    run.open("sqme.f");
    write_sqme(run);
    finish_output();
    const CodeFileHooks hooks{
        [&](const SubprocessParticles& p, const SubprocessDenominators& denominators) {
            run.open(numbered("d%d.f", p.subprocess));
            write_denominator_routine(run, p, denominators);
            finish_output();
        },
        [&](int n, const DiagramResult& d, const DiagramDenominators& dens, const SubprocessDenominators& denominators) {
            write_diagram_files(run, n, d, dens, denominators);
        }};
    const bool complete = write_code_files(hooks, run.subprocesses, input, panel, walk);
    // Reached after a stop as well, so the files finished until then are put in place and the
    // result is 0. An exception leaves before this line, and the set is not committed.
    run.files.commit();
    return complete;
}
