// The REDUCE, MATHEMATICA and FORM writers on real results: e+e- -> mu+mu-
// and Z -> mu+mu- in a small QED, generated, squared and calculated into a
// test directory.  The files are checked byte by byte; the results
// themselves by FORM, which runs the FORM output as written and with the
// test's own work in the generated userWork putting in numbers, against the
// spin-averaged
//   |M|^2 = 2e^4 (t'^2 + u'^2 + 2 s M^2)/s^2,  t' = t - M^2, u' = u - M^2
// (massless electron, muon mass M; 2e^4 (t^2+u^2)/s^2 for M = 0), with
// s = (p1+p2)^2, t = (p1-p3)^2, u = (p1-p4)^2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client_support.h"
#include "output/algebra_writers.h"

namespace fs = std::filesystem;

namespace {

using client_test::printed_result;
using client_test::rational;

class AlgebraWriters : public client_test::CalculatedProcess {};

// The picture of the one squared diagram, as every writer puts it in its comments.
std::string picture(char comment) {
    const char* const lines[] = {
        "      e1   A          e2       !       e2         A   e1       ",
        "      =>=+----+=======>=======3!3=======<=======+----+=<=      ",
        "         |    |       E2       !       E2       |    |         ",
        "         |    +=======<=======4!4=======>=======+    |         ",
        "      E1 |                     !                     |E1       ",
        "      =<=+                     !                     +=>=      ",
    };
    std::string text;
    for (const char* line : lines) text += comment + std::string(line) + "\n";
    return text;
}

TEST_F(AlgebraWriters, ReduceFile) {
    calculate(test_model, {"e1", "E1"}, {"e2", "E2"});
    ASSERT_EQ(write_reduce(writer_input(), walk), 1);
    EXPECT_EQ(result("symb1.red"),
              "%    ==============================\n"
              "%    *  Quorvel version 33.22     *\n"
              "%    ==============================\n"
              "inParticles:={\"e1\",\"E1\"}$\n"
              "outParticles:={\"e2\",\"E2\"}$\n"
              "%\n"
              "parameters:={ EE=>3.028221E-01,MZ=>9.118760E+01,Mx=>1.500000E+00}$\n"
              "%\n"
              "substitutions:={ Mm=>sqrt(MZ**2/4+Mx)}$\n"
              "\n\n"
              "vector p1,p2,p3,p4,p5,p6$\n"
              "\nlet p4 = +p1+p2-p3;\n"
              "mass p1  = 0; Mshell p1;\n"
              "mass p2  = 0; Mshell p2;\n"
              "mass p3  = Mm; Mshell p3;\n"
              "let p2.p3 = -1*(Mm^2-0^2-0^2-Mm^2-2*p1.p2+2*p1.p3)/2;\n"
              "\nvector !=p_,!=q_$\n"
              "operator propDen$\n"
              "for all p_,q_,m,w let propDen(0*p_+q_,m,w)=propDen(q_,m,w)$\n"
              "for all p_,m,w such that ordp(p_,-p_) let propDen(p_,m,w)=propDen(-p_,m,w);$\n\n"
              "initSum();\n"
              "\nDiagrNumber:=\"1_1\"$\n\n" +
                  picture('%') +
                  "totFactor:=(8*EE^4)/(1)$\n"
                  "numerator:=2*p1.p3^2-2*p1.p3*p1.p2+p1.p2^2+p1.p2*Mm^2$\n"
                  "denominator:=propDen(-p1-p2,0,0)^2$\n"
                  "\n\naddToSum()$\n"
                  "finishSum();\nEnd$\n");
}

// Also: a value between 10 and 100 as *10^(1), sqrt(...) as Sqrt[...] and ** as ^.
TEST_F(AlgebraWriters, MathematicaFile) {
    calculate(test_model, {"e1", "E1"}, {"e2", "E2"});
    ASSERT_EQ(write_mathematica(writer_input(), walk), 1);
    EXPECT_EQ(result("symb1.m"),
              "(*\n"
              "     ==============================\n"
              "     *  Quorvel version 33.22     *\n"
              "     ==============================\n"
              "  process  e1(p1)+E1(p2)->e2(p3)+E2(p4)\n"
              "*)\n"
              "\nparameters={\n"
              " EE -> 3.02822120000*10^(-1)\n"
              ",MZ -> 9.11876000000*10^(1)\n"
              ",Mx -> 1.50000000000*10^(0)\n"
              "           };\n"
              "\nsubstitutions={\n"
              " Mm->Sqrt[MZ^2/4+Mx]\n"
              "              };\n"
              "\ninParticles = {\"e1\",\"E1\"}\n"
              "outParticles = {\"e2\",\"E2\"}\n"
              "\nSetAttributes[ SC, Orderless ];\n"
              "\nSC[ a_ , b_ + c_ ] := SC[a,b]+SC[a,c];\n"
              "\nSC[ x_?NumberQ * a_ , b_ ] := x * SC[ a, b ]\n"
              "\n\n"
              "\np4 = +p1+p2-p3;\n"
              "p1/: SC[p1,p1] =0^2;\n"
              "p2/: SC[p2,p2] =0^2;\n"
              "p3/: SC[p3,p3] =Mm^2;\n"
              "p2/: SC[p2,p3] = -1*(Mm^2-0^2-0^2-Mm^2-2*SC[p1,p2]+2*SC[p1,p3])/2;\n"
              "\ninitSum;\n"
              "\n(*\n"
              "  Diagram  1 in subprocess 1\n" +
                  picture(' ') +
                  "*)\n"
                  "totFactor = ((8*EE^4)/(1));\n"
                  "numerator =(2*SC[p1,p3]^2-2*SC[p1,p3]*SC[p1,p2]+SC[p1,p2]^2+SC[p1,p2]*Mm^2);\n"
                  "denominator =(propDen[-p1-p2,0,0]^2);\n"
                  "\naddToSum;\n"
                  "\nfinishSum;\n");
}

TEST_F(AlgebraWriters, FormFiles) {
    calculate(test_model, {"e1", "E1"}, {"e2", "E2"});
    ASSERT_EQ(write_form(writer_input(), walk), 1);
    EXPECT_EQ(result("usr1.frm"),
              "\n#-\nCFunction sqrt;\n#procedure userWork(nnn)\n"
              "\nid Mm=sqrt(MZ**2/4+Mx);\n"
              "\nid p4 = +p1+p2-p3;\n"
              "id p1.p1  = 0^2;\n"
              "id p2.p2  = 0^2;\n"
              "id p3.p3  = Mm^2;\n"
              "id p2.p3 = -1*(Mm^2-0^2-0^2-Mm^2-2*p1.p2+2*p1.p3)/2;\n"
              ".sort\n"
              "#if `nnn' == 1\n.end\n#endif\n#endprocedure\n");
    EXPECT_EQ(result("sum1.frm"),
              "*    ==============================\n"
              "*    *  Quorvel version 33.22     *\n"
              "*    ==============================\n"
              "vector p1,p2,p3,p4,p5,p6;\n"
              "\nSymbols\n  EE\n ,MZ\n ,Mx\n ,Mm\n ;\n"
              "CFunction den;\n"
              "Symbol factor;\n"
              "#include usr1.frm\n"
              "\n*Diagrama number 1-1;\n" +
                  picture('*') +
                  "Local FACTOR1 = (8*EE^4)/(1);\n"
                  "Local ANS1 = factor*(2*p1.p3^2-2*p1.p3*p1.p2+p1.p2^2+p1.p2*Mm^2)\n"
                  " *den(-p1-p2,0,-2);\n"
                  "\n#call userWork(1)\n"
                  "*\n");
}

// The decay Z -> mu+ mu- has no propagator: "1" in REDUCE and MATHEMATICA,
// nothing after the numerator in FORM; the rules eliminate p3 and p1.p2.
TEST_F(AlgebraWriters, DecayWithoutDenominators) {
    calculate(test_model, {"Z"}, {"e2", "E2"});
    ASSERT_EQ(write_reduce(writer_input(), walk), 1);
    ASSERT_EQ(write_mathematica(writer_input(), walk), 1);
    ASSERT_EQ(write_form(writer_input(), walk), 1);
    const std::string reduce = result("symb1.red"), mathematica = result("symb1.m"), form = result("sum1.frm");
    EXPECT_NE(reduce.find("\nlet p3 = +p1-p2;\n"
                          "mass p1  = MZ; Mshell p1;\n"
                          "mass p2  = Mm; Mshell p2;\n"
                          "let p1.p2 = -1*(Mm^2-MZ^2-Mm^2)/2;\n"),
              std::string::npos)
        << reduce;
    EXPECT_NE(reduce.find("$\ndenominator:=1$\n\n\naddToSum()$\n"), std::string::npos) << reduce;
    EXPECT_NE(mathematica.find(");\ndenominator =1;\n\naddToSum;\n"), std::string::npos) << mathematica;
    EXPECT_NE(form.find(");\n\n#call userWork(1)\n*\n"), std::string::npos) << form;
    EXPECT_EQ(form.find("*den("), std::string::npos) << form;
}

// --- FORM reading the FORM output ------------------------------------------------

// FORM runs sum1.frm and usr1.frm as written, and then with the user's own
// work added to userWork: e = 1; MZ and Mx inside the square root that the
// generated definition puts for the muon mass Mm = sqrt(MZ^2/4+Mx), chosen
// so that it is the whole number M; the products p1.p2 = s/2 and
// p1.p3 = (M^2 - t)/2 of a point (s, t); 1/s^2 for the squared photon
// propagator.
TEST_F(AlgebraWriters, FormAgreesWithTheTextbookFormula) {
    calculate(test_model, {"e1", "E1"}, {"e2", "E2"});
    if (std::system("command -v form > /dev/null 2>&1") != 0) GTEST_SKIP() << "FORM is not installed";
    ASSERT_EQ(write_form(writer_input(), walk), 1);
    const fs::path results = dir / "results";
    const std::string usr = result("usr1.frm"), sum = result("sum1.frm");
    const client_test::Command as_written = client_test::run_program(results, {"form", "-q", "sum1.frm"});
    ASSERT_EQ(as_written.status, 0) << as_written.out << as_written.err;
    const struct {
        const char* what;
        long s, t, m, mz, mx;  // m^2 = mz^2/4 + mx
    } points[] = {{"massless muon: 2e^4 (t^2+u^2)/s^2", 10, -3, 0, 0, 0},
                  {"massive muon", 10, -3, 2, 2, 3},
                  {"massive, other t", 50, -17, 3, 4, 5}};
    for (const auto& p : points) {
        std::ostringstream work;
        work << "id EE = 1;\nid factor = 1;\n"
             << "Argument sqrt;\nid MZ = " << p.mz << ";\nid Mx = " << p.mx << ";\nEndArgument;\n"
             << "id sqrt(" << p.m * p.m << ") = " << p.m << ";\n"
             << "id p1.p2 = (" << p.s << ")/2;\n"
             << "id p1.p3 = (" << p.m * p.m - p.t << ")/2;\n"
             << "id den(-p1-p2,0,-2) = 1/(" << p.s * p.s << ");\n";
        const std::string with_work = client_test::with_user_work(usr, client_test::form_user_work(sum, work.str()));
        ASSERT_NE(with_work, "") << "no place for the user's work in usr1.frm:\n" << usr;
        std::ofstream(results / "usr1.frm") << with_work;
        const client_test::Command run = client_test::run_program(results, {"form", "-q", "sum1.frm"});
        ASSERT_EQ(run.status, 0) << run.out << run.err << "\nusr1.frm:\n" << with_work;
        // |M|^2 = 2e^4 (t'^2 + u'^2 + 2 s M^2)/s^2, t' = t - M^2, u' = u - M^2, u = 2M^2 - s - t.
        const long m2 = p.m * p.m, u = 2 * m2 - p.s - p.t, tp = p.t - m2, up = u - m2;
        EXPECT_EQ(printed_result(run.out), rational(2 * (tp * tp + up * up + 2 * p.s * m2), p.s * p.s))
            << p.what << ": s=" << p.s << " t=" << p.t << " M=" << p.m << "\n" << run.out;
    }
}

}  // namespace
