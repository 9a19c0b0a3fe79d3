// The C writer on real results: e+e- -> mu+mu- in the delivered QED (massive
// electron and muon), generated, squared and calculated into a test
// directory.  A few files are checked byte by byte; then the launcher of the
// installation compiles them with the numerical package (-Wall, no warning
// allowed in the generated files) and the driver's squared matrix element
// is compared at several phase-space points with the spin-averaged
//   |M|^2 = 2e^4/s^2 [(m^2+M^2-t)^2 + (m^2+M^2-u)^2 + 2(m^2+M^2)s],
// m the electron and M the muon mass, s = (p1+p2)^2, t = (p1-p3)^2,
// u = (p1-p4)^2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "client_support.h"
#include "model/parameters.h"
#include "output/c_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int delivered_qed = 1;

using client_test::Command;
using client_test::quoted;
using client_test::run_in;

const char* const banner =
    "/*******************************\n*    Quorvel version 33.22    *\n*******************************/\n";

// The comment after the banner of the files that take momenta.
const char* const momentum_order =
    "/* The momenta (E,px,py,pz in GeV) of all nin_+nout_ particles come in the\n"
    "   order pinf_ reports them: the incoming ones first, then the outgoing\n"
    "   ones in the order of the model's particle table, not as the process was\n"
    "   typed (e1,E1 -> e2,E2,A in the QED model takes e1 E1 A e2 E2).\n"
    "   \"n_quorvel -order\" prints that order, one line per subprocess. */\n";

const char* const csqme = R"C(extern double va[8];
#include"out_int.h"
#include"out_ext.h"
char  processch[] = "e1,E1 -> e2,E2";
double DP[15];
extern DNN d_1;
extern FNN F1;
static void sprod_(double*);
static double smpl(int nsub,double*momenta,int * err)
{
 double ans=0;
switch(nsub)
{
case 1: *err=*err|d_1(momenta); sprod_(momenta); ans= +F1();
     break;
}
return ans;
}
#include"sqme0.c"
)C";

// The photon propagator 1/s: one denominator without width.
const char* const cd1 = R"C(#include"out_int.h"
#include"out_ext.h"
#include"f_c.h"
extern double *Q0,*Q1,*Q2;
extern double va[8];
DNN  d_1;
int d_1(double * momenta)
{int I,err=0;
double s0max=0;
 for(I=0;I<nin_;I++) s0max=MAX(s0max,momenta[4*I]);
   s0max=1.E-15*s0max*s0max;
 if(Q1!=NULL) free(Q1);
 if(Q2!=NULL) free(Q2);
 Q1=(double*)malloc(sizeof(double)*2);
 Q2=(double*)malloc(sizeof(double)*2);
Q1[1]=- sqrMom("\1\2",momenta);
for ( I=1; I<=1;I++)
  {
  if( ABS(Q1[I]) < s0max) {err=DENOMINATOR_ERROR;Q1[I]=-s0max;}
  Q1[I]=1/Q1[I];
  Q2[I]=pow_dl(Q1[I],2);
  }
return err;
}
)C";

// The head of the one diagram's file up to its declarations line, which
// holds what the function needs, padded to 80 blanks.
const char* const cf1_head = R"C(extern double * Q0, *Q1,*Q2;
extern double va[8];
#include"out_ext.h"
#include"out_int.h"
#include"f_c.h"
/*******************************
*    Quorvel version 33.22    *
*******************************/
FNN F1;
double F1(void)
{
/*
       e1   A          e2       !       e2         A   e1       
       =>=+----+=======>=======3!3=======<=======+----+=<=      
          |    |       E2       !       E2       |    |         
          |    +=======<=======4!4=======>=======+    |         
       E1 |                     !                     |E1       
       =<=+                     !                     +=>=      
*/
double TOTNUM,TOTDEN,RNUM;
static double C[3];double S[2];                                                 
if(calcCoef[1])
{
)C";

class CWriter : public client_test::CalculatedProcess {
protected:
    void SetUp() override {
        CalculatedProcess::SetUp();
        calculate(delivered_qed, {"e1", "E1"}, {"e2", "E2"});
    }
};

TEST_F(CWriter, ServiceDispatcherAndDenominatorFiles) {
    ASSERT_EQ(write_c_output(writer_input(), panel, walk), 1);
    const std::string service = result("cservice.c");
    EXPECT_EQ(service.rfind(std::string(banner) + momentum_order, 0), 0u) << service;
    // Braced initialisers, a range check that refuses 0, no unused function.
    EXPECT_NE(service.find(" char names[1][6][7] =\n{{\"e1\",\"E1\",\"e2\",\"E2\",\"***\",\"***\"}\n};\n"),
              std::string::npos)
        << service;
    EXPECT_NE(service.find("if  (nsub<1 ||nsub>1||nprtcl<1||nprtcl>4) return 1;\n"), std::string::npos) << service;
    EXPECT_EQ(service.find("sqrt_e"), std::string::npos) << service;
    EXPECT_EQ(result("csqme.c"), std::string(banner) + momentum_order + csqme);
    EXPECT_EQ(result("cd1.c"), std::string(banner) + cd1);
    const std::string cf1 = result("cf1.c");
    EXPECT_EQ(cf1.substr(0, std::string(cf1_head).size()), cf1_head);
    EXPECT_NE(cf1.find("return RNUM*(TOTNUM/TOTDEN)*Q2[1];\n}\n\n"), std::string::npos) << cf1;
    EXPECT_FALSE(fs::exists(dir / "tmp" / "den.inf"));
}

using Momenta = std::vector<double>;  // E, px, py, pz of each particle

// Beams of mass m head-on along z at energy sqrt_s; outgoing pair of mass M
// at polar angle theta and azimuth phi.
Momenta collision(double sqrt_s, double m, double mass_out, double theta, double phi) {
    const double e = sqrt_s / 2, p = std::sqrt(e * e - m * m), k = std::sqrt(e * e - mass_out * mass_out);
    const double x = k * std::sin(theta) * std::cos(phi), y = k * std::sin(theta) * std::sin(phi),
                 z = k * std::cos(theta);
    return {e, 0, 0, p, e, 0, 0, -p, e, x, y, z, e, -x, -y, -z};
}

double dot(const Momenta& p, int i, int j) {
    return p[4 * i] * p[4 * j] - p[4 * i + 1] * p[4 * j + 1] - p[4 * i + 2] * p[4 * j + 2] -
           p[4 * i + 3] * p[4 * j + 3];
}

double textbook(const Momenta& p, double e, double m, double mass_out) {
    const double m2 = m * m + mass_out * mass_out;
    const double s = dot(p, 0, 0) + dot(p, 1, 1) + 2 * dot(p, 0, 1);
    const double t = dot(p, 0, 0) + dot(p, 2, 2) - 2 * dot(p, 0, 2);
    const double u = dot(p, 0, 0) + dot(p, 3, 3) - 2 * dot(p, 0, 3);
    return 2 * std::pow(e, 4) / (s * s) * ((m2 - t) * (m2 - t) + (m2 - u) * (m2 - u) + 2 * m2 * s);
}

TEST_F(CWriter, CompiledCodeMatchesTheTextbookFormula) {
    if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler \"cc\" found";
    ASSERT_EQ(write_c_output(writer_input(), panel, walk), 1);
    const Command made = run_in(dir, quoted(fs::path(QUORVEL_SHARE) / "launch__n_quorvel") + " c");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err.find("warning"), std::string::npos) << made.err;

    // The values of the model file in full (the code holds them to 7 digits).
    const double m = *find_parameter_value("Me"), mass_out = *find_parameter_value("Mmu");
    const double e = std::sqrt(4 * *find_parameter_value("Pi") / *find_parameter_value("alfinv"));
    std::ostringstream arguments;
    arguments.precision(17);
    for (const char* name : {"alfinv", "Pi", "Me", "Mmu"}) arguments << ' ' << name << '=' << *find_parameter_value(name);

    const std::vector<Momenta> points = {collision(500, m, mass_out, 0.3, 0.1), collision(91.2, m, mass_out, 1.2, 2.0),
                                         collision(10, m, mass_out, 2.5, -1.0), collision(0.25, m, mass_out, 3.0, 4.0)};
    std::ostringstream input;
    input.precision(17);
    for (const Momenta& p : points) {
        input << 1;
        for (double component : p) input << ' ' << component;
        input << '\n';
    }
    const Command run = run_in(dir, "results/n_quorvel" + arguments.str(), input.str());
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream out(run.out);
    for (std::size_t k = 0; k < points.size(); ++k) {
        double value = 0;
        ASSERT_TRUE(out >> value) << run.out;
        const double expected = textbook(points[k], e, m, mass_out);
        EXPECT_NEAR(value, expected, 1e-12 * expected) << "point " << k;
    }
}

}  // namespace


