// The numerical package of the installation (numerical/ and the launcher
// launch__n_quorvel): a hand-made set of results files in the form the C
// writer gives them is compiled by the launcher, and the driver's squared
// matrix elements are compared with the formulas the files encode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client_support.h"

namespace fs = std::filesystem;

namespace {

using client_test::Command;
using client_test::file_text;
using client_test::quoted;
using client_test::run_in;

// Two subprocesses, parameters EE, MZ, wZ (independent) and EQ = EE^2.
// 1: e1,E1 -> e2,E2 by photon exchange, |M|^2 = 2 EE^4 (t^2+u^2)/s^2, written
//    as C[0]*(p1.p2^2 - 2 p1.p2 p1.p3 + 2 p1.p3^2)/s^2 with C[0] = 8 EQ^2.
// 2: e1,E1 -> A,A through a Z of width wZ, a made-up |M|^2 = EQ/2 * p1.p3 /
//    ((MZ^2-s)^2 + MZ^2 wZ^2) that is not symmetric in the two photons.
const char* const banner =
    "/*******************************\n*    Quorvel version 33.22    *\n"
    "*******************************/\n";

// Parameters are found by their index in va: 0 Sqrt(S), 1 EE, 2 MZ, 3 wZ, 4 EQ. asgn_ accepts 0 to
// 3 only, since calcFunc derives EQ from EE: 0.31333^2 = 0.0981757, the starting value of va[4].
// Assigning EE alone leaves EQ unchanged until calcFunc runs. Every entry of nvalue is 0, which
// pinf_ reports as a massless particle.
const char* const cservice = R"C(#include"out_int.h"
#include"out_ext.h"
#include"f_c.h"
int gwidth=0;
int rwidth=0;
 double va[5] ={1.000000E+02
,3.133300E-01
,9.118700E+01
,2.502000E+00
,9.817569E-02
};
const int nin_ = 2;

const int nout_ = 2;

const int nprc_ = 2;

int pinf_(int nsub,int nprtcl,char * pname, double * pmass)
{
int n;
 char names[2][6][7] =
{"e1","E1","e2","E2","***","***"
,"e1","E1","A","A","***","***"
};
int nvalue[2][6]={
0,0,0,0,0,0
,0,0,0,0,0,0
};
if  (nsub<0 ||nsub>2||nprtcl<0||nprtcl>4) return 1;
if(pname) strcpy(pname,names[nsub-1][nprtcl-1]);
if(pmass)
{
  n=nvalue[nsub-1][nprtcl-1];
if (n>3) if (calcFunc()) return FUCTION_ERROR;
if (n==0) *pmass=0; else *pmass=va[n];
if (*pmass<0) (*pmass)=-(*pmass);
}
return 0;
}

const int nvar_ = 3;

const int nfunc_ = 1;

int vinf_(int numvar,char * name,double * val)
{
char names[5][10]={"Sqrt(S)"
,"EE"
,"MZ"
,"wZ"
,"EQ"};
   if(numvar<0||numvar>4  ) return 1;
   if(name) strcpy(name,names[numvar]);
   if(val) *val=va[numvar];
   return 0;
}

int asgn_(int numvar,double newval)
{
  if(numvar < 0|| numvar>3) return 1;
   va[numvar]=newval;
   return 0;
}


static double sqrt_e(double x, int * err)
{  if(x<0) {*err=(-1); return 0;} else return sqrt(x);
}
int calcFunc(void)
{
int err=0;
   va[4]=pow_dl(va[1],2);
if(err) return 1; else return 0;
}
)C";

// The order inside a case matters: d_1 or d_2 fills the propagator arrays, sprod_ comes next, and
// only then does F1 or F2 multiply the scalar products in DP with Q2. Errors are or-ed into *err,
// so an earlier one is not lost. sprod_ is static, so its body has to be in this same translation
// unit.
const char* const csqme = R"C(extern double va[5];
#include"out_int.h"
#include"out_ext.h"
char  processch[] = "e1,E1 -> e2,E2";
double DP[15];
extern DNN d_1,d_2;
extern FNN F1,F2;
static void sprod_(double*);
static double smpl(int nsub,double*momenta,int * err)
{
 double ans=0;
switch(nsub)
{
case 1: *err=*err|d_1(momenta); sprod_(momenta); ans= +F1();
     break;
case 2: *err=*err|d_2(momenta); sprod_(momenta); ans= +F2();
     break;
}
return ans;
}
#include"sqme0.c"
)C";

// The Q arrays are the link between the two halves: a d_ function frees and allocates them anew on
// each call, and the F functions read them afterwards. They must therefore be NULL or hold malloc
// memory when a d_ function starts.
const char* const cd_head = R"C(#include"out_int.h"
#include"out_ext.h"
#include"f_c.h"
extern double *Q0,*Q1,*Q2;
extern double va[5];
)C";

// Q1[1] starts as -s, the massless photon denominator, and ends as its inverse, with Q2[1] =
// 1/s^2; index 0 is unused. The zero test scales with the beam energy: two beams of 50 give a
// limit of 1e-15 * 50^2 = 2.5e-12, far below s = 10000. Under the limit the function reports
// DENOMINATOR_ERROR and puts -s0max in place of the value, so that the division still has a
// nonzero divisor.
const char* const cd1 = R"C(DNN  d_1;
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

// Q1[1] is first MZ^2 - s, and Q2 and Q0 must be computed from it before the last line turns it
// into Q1*Q2. With rwidth set, MZ - (MZ^2 - s)/MZ is s/MZ, so the width term becomes (s wZ/MZ)^2
// instead of (MZ wZ)^2. gwidth affects Q0 only.
const char* const cd2 = R"C(DNN  d_2;
int d_2(double * momenta)
{int I,err=0;
double s0max=0;
 double DMASS[2],DWIDTH[2];
 if(Q0!=NULL) free(Q0);
 Q0=(double*)malloc(sizeof(double)*2);
 for(I=0;I<nin_;I++) s0max=MAX(s0max,momenta[4*I]);
   s0max=1.E-15*s0max*s0max;
 if(Q1!=NULL) free(Q1);
 if(Q2!=NULL) free(Q2);
 Q1=(double*)malloc(sizeof(double)*2);
 Q2=(double*)malloc(sizeof(double)*2);
DMASS[1]=va[2];
DWIDTH[1]=va[3];
Q1[1]=va[2]*va[2]- sqrMom("\1\2",momenta);
for ( I=1;I<= 1;I++)
 {
if (rwidth)  Q2[I]=1/(pow_dl(Q1[I],2)+pow_dl((DMASS[I]-Q1[I]/DMASS[I])*DWIDTH[I],2));
else  Q2[I]=1/(pow_dl(Q1[I],2)+pow_dl(DMASS[I]*DWIDTH[I],2));
if (gwidth)  Q0[I]=Q2[I]*pow_dl(Q1[I],2);
else  Q0[I]=1; 
  Q1[I]=Q2[I]*Q1[I];
  }
return err;
}
)C";

const char* const cf_head = R"C(extern double * Q0, *Q1,*Q2;
extern double va[5];
#include"out_ext.h"
#include"out_int.h"
#include"f_c.h"
)C";

// C[0] is static and recomputed only when calcCoef[1] is set, so a changed EE reaches the result
// through that flag. The polynomial is the textbook formula for massless particles: with p1.p4 =
// p1.p2 - p1.p3, t^2 + u^2 is 4 (p1.p2^2 - 2 p1.p2 p1.p3 + 2 p1.p3^2), and 2 EE^4 times 4 gives
// the factor 8 EQ^2.
const char* const cf1 = R"C(FNN F1;
double F1(void)
{
/*
  e1 ==>==\       /==>== e1
          |  A    |
  E1 ==<==/       \==<== E1
*/
double TOTNUM,TOTDEN,RNUM;
static double C[1];double S[2];                                                 
if(calcCoef[1])
{
S[0]=pow_dl(va[4],2);
C[0]=+8*S[0];
}
S[0]=pow_dl(DP[0],2);
S[1]=pow_dl(DP[1],2);
TOTNUM=1;
TOTDEN=1;
RNUM=C[0]*(S[0]-2*DP[0]*DP[1]+2*S[1]);
return RNUM*(TOTNUM/TOTDEN)*Q2[1];
}

)C";

// There are no coefficients to keep, so the calcCoef block is empty and EQ/2 is taken from va at
// each call. F2 does not read Q0, which is why gwidth leaves its value alone.
const char* const cf2 = R"C(FNN F2;
double F2(void)
{
double TOTNUM,TOTDEN,RNUM;
                                                                                
if(calcCoef[2])
{
}
TOTNUM=va[4];
TOTDEN=2;
RNUM=DP[1];
return RNUM*(TOTNUM/TOTDEN)*Q2[1];
}

)C";

// Reading stops at the first word that is not a number, without an error, so the tests check the
// count before they use the values.
std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double value; in >> value;) values.push_back(value);
    return values;
}

using Momenta = std::vector<double>;  // E, px, py, pz of each particle

// e+ e- head-on at energy sqrt_s, outgoing massless pair at polar angle
// theta and azimuth phi.
Momenta two_to_two(double sqrt_s, double theta, double phi) {
    // Massless particles share the energy equally: sqrt_s = 100 gives four energies of 50. The
    // outgoing pair is back to back, so the momenta add up to zero on both sides.
    const double half = sqrt_s / 2;
    const double x = half * std::sin(theta) * std::cos(phi), y = half * std::sin(theta) * std::sin(phi),
                 z = half * std::cos(theta);
    return {half, 0, 0, half, half, 0, 0, -half, half, x, y, z, half, -x, -y, -z};
}

// Minkowski product with signs +, -, -, -. Particles count from 0 here, so dot(p, 0, 1) is the
// p1.p2 of the generated files.
double dot(const Momenta& p, int i, int j) {
    return p[4 * i] * p[4 * j] - p[4 * i + 1] * p[4 * j + 1] - p[4 * i + 2] * p[4 * j + 2] -
           p[4 * i + 3] * p[4 * j + 3];
}

double photon_exchange(const Momenta& p, double ee) {
    const double s = 2 * dot(p, 0, 1), t = -2 * dot(p, 0, 2), u = -2 * dot(p, 0, 3);
    return 2 * std::pow(ee, 4) * (t * t + u * u) / (s * s);
}

// With running, the width term (MZ wZ)^2 becomes (s wZ/MZ)^2.
double z_pair(const Momenta& p, double ee, double mz, double wz, bool running = false) {
    const double s = 2 * dot(p, 0, 1), d = mz * mz - s;
    // The two final photons are identical, so the driver is expected to average over their
    // exchange. For sqrt_s = 90 and theta = 0.7, p1.p3 is about 476 and p1.p4 about 3574, with a
    // mean of 2025.
    const double mean = (dot(p, 0, 2) + dot(p, 0, 3)) / 2;
    const double width_term = running ? s * wz / mz : mz * wz;
    return ee * ee / 2 * mean / (d * d + width_term * width_term);
}

std::string point_line(int subprocess, const Momenta& p) {
    std::ostringstream line;
    // 17 significant digits carry a double through text unchanged; fewer would spoil the
    // comparison to 1e-12.
    line.precision(17);
    line << subprocess;
    for (double component : p) line << ' ' << component;
    return line.str() + "\n";
}

class NumericalPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp before root is set, which TearDown recognises by the empty path.
        if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler \"cc\" found";
        // Blanks in both the installation and the working directory.
        root = fs::temp_directory_path() /
               ("quorvel numerical " + std::to_string(::getpid()));
        // Removes what an earlier process with the same number may have left.
        fs::remove_all(root);
        installation = root / "install dir";
        work = root / "work dir";
        fs::create_directories(installation);
        fs::create_directories(work / "results");
        fs::copy(fs::path(QUORVEL_SHARE) / "launch__n_quorvel", installation / "launch__n_quorvel");
        fs::copy(fs::path(QUORVEL_SHARE) / "numerical", installation / "numerical",
                 fs::copy_options::recursive);
        const fs::path results = work / "results";
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a test starts the launcher.
        std::ofstream(results / "cservice.c") << banner << cservice;
        std::ofstream(results / "csqme.c") << banner << csqme;
        std::ofstream(results / "cd1.c") << banner << cd_head << cd1;
        std::ofstream(results / "cd2.c") << banner << cd_head << cd2;
        std::ofstream(results / "cf1.c") << cf_head << banner << cf1;
        std::ofstream(results / "cf2.c") << cf_head << banner << cf2;
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    // The launcher's path is quoted because of its blanks, while the arguments go into the command
    // line as they stand: a caller that wants one argument with special characters adds its own
    // quotes.
    Command launch(const std::string& arguments) {
        return run_in(work, quoted(installation / "launch__n_quorvel") + " " + arguments);
    }
    Command driver(const std::string& arguments, const std::string& input) {
        return run_in(work, "results/n_quorvel " + arguments, input);
    }
    void build() {
        // Warnings about the results files are let through; only messages that name numerical/
        // fail the test.
        Command made = launch("c");
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_TRUE(fs::exists(work / "results" / "n_quorvel"));
        // -Wall finds nothing in the package's own files.
        EXPECT_EQ(made.err.find("numerical/"), std::string::npos) << made.err;
    }
    fs::path root, installation, work;
};

TEST_F(NumericalPackage, PhotonExchangeMatchesTheTextbookFormula) {
    build();
    const std::vector<Momenta> points = {two_to_two(100, 0.3, 0.1), two_to_two(100, 1.2, 2.0),
                                         two_to_two(91.187, 2.5, -1.0), two_to_two(10, 3.0, 4.0)};
    std::string input;
    for (const Momenta& p : points) input += point_line(1, p);
    for (double ee : {0.31333, 0.5}) {
        // The run without arguments uses the EE compiled into va. The second must pass the new EE
        // on to EQ and to the kept C[0]: the values grow by (0.5/0.31333)^4, about 6.5, and a
        // stale coefficient would show.
        const Command run = driver(ee == 0.5 ? "EE=0.5" : "", input);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<double> values = numbers(run.out);
        ASSERT_EQ(values.size(), points.size()) << run.out;
        for (size_t k = 0; k < points.size(); ++k) {
            const double expected = photon_exchange(points[k], ee);
            EXPECT_NEAR(values[k], expected, 1e-12 * expected) << "point " << k << " EE=" << ee;
        }
    }
}

TEST_F(NumericalPackage, WidthPropagatorAndIdenticalPhotons) {
    build();
    const Momenta p = two_to_two(90, 0.7, 0.4);
    Momenta swapped = p;
    // Components 8 to 11 belong to the third particle and 12 to 15 to the fourth, so this
    // exchanges the two photons. Both points must then give the same averaged value.
    std::swap_ranges(swapped.begin() + 8, swapped.begin() + 12, swapped.begin() + 12);
    const Command run = driver("MZ=91 wZ=2.5", point_line(2, p) + point_line(2, swapped));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> values = numbers(run.out);
    ASSERT_EQ(values.size(), 2u) << run.out;
    const double expected = z_pair(p, 0.31333, 91, 2.5);
    EXPECT_NEAR(values[0], expected, 1e-12 * expected);
    EXPECT_NEAR(values[1], expected, 1e-12 * expected);
}

// The width switches: rwidth=1 gives the Z line its running width;
// gwidth=1 changes nothing here, the one diagram having the one width line.
TEST_F(NumericalPackage, WidthSwitches) {
    build();
    const Momenta p = two_to_two(90, 0.7, 0.4);
    // At sqrt_s = 90, MZ^2 - s is 181. The fixed width term is 91 * 2.5 = 227.5 and the running
    // one 8100 * 2.5 / 91 = 222.5, so the results differ by nearly 3 percent, far more than the
    // tolerance.
    const struct {
        const char* switches;
        bool running;
    } cases[] = {{"rwidth=0 gwidth=0", false}, {"rwidth=1", true}, {"gwidth=1", false}, {"gwidth=1 rwidth=1", true}};
    for (const auto& c : cases) {
        const Command run = driver(std::string("MZ=91 wZ=2.5 ") + c.switches, point_line(2, p));
        ASSERT_EQ(run.status, 0) << c.switches << ": " << run.err;
        const std::vector<double> values = numbers(run.out);
        ASSERT_EQ(values.size(), 1u) << run.out;
        const double expected = z_pair(p, 0.31333, 91, 2.5, c.running);
        EXPECT_NEAR(values[0], expected, 1e-12 * expected) << c.switches;
    }
}

TEST_F(NumericalPackage, FailuresAreReported) {
    build();
    // Both beams along +z: s = 0, the photon propagator has no value.
    const Momenta collinear = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    // A failing point prints 0 and the run goes on, which keeps the output lines in step with the
    // input; the exit status 1 tells of the failure at the end.
    const Command zero = driver("", point_line(1, collinear) + point_line(1, two_to_two(100, 1, 1)));
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.err.find("point 1: zero denominator"), std::string::npos) << zero.err;
    const std::vector<double> values = numbers(zero.out);
    ASSERT_EQ(values.size(), 2u) << zero.out;
    EXPECT_EQ(values[0], 0);
    EXPECT_GT(values[1], 0);

    // Bad input ends with status 2, unlike a point that cannot be computed. The first line also
    // has too few components, so the subprocess number is checked first. The third holds a full
    // point, and its "x" is read where the next one would begin. "rwidth=1.0" is refused although
    // it equals 1.
    const struct {
        std::string arguments, input, message;
    } bad[] = {
        {"", "3 1 0 0 1\n", "no subprocess 3"},
        {"", "1 1 0 0 1\n", "16 momentum components expected"},
        {"", "1 1 0 0 1 1 0 0 -1 1 0 1 0 1 0 -1 0 x\n", "subprocess number expected"},
        {"EQ=1", "", "no independent parameter \"EQ\""},
        {"EE=big", "", "not a number"},
        {"gwidth=2", "", "a width switch is 0 or 1"},
        {"rwidth=1.0", "", "a width switch is 0 or 1"},
    };
    for (const auto& c : bad) {
        const Command run = driver(c.arguments, c.input);
        EXPECT_EQ(run.status, 2) << c.input;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.input << " gave " << run.err;
    }
}

TEST_F(NumericalPackage, LauncherTakesItsArgumentsAsData) {
    const Command fortran = launch("f");
    EXPECT_NE(fortran.status, 0);
    EXPECT_NE(fortran.err.find("Fortran"), std::string::npos) << fortran.err;
    // No argument, an unknown letter, two arguments and shell text passed as one quoted argument
    // must all end in the usage message.
    for (const std::string& arguments : {std::string(""), std::string("x"), std::string("c f"),
                                         std::string("'c; touch injected'"), std::string("'$(touch injected)'")}) {
        const Command run = launch(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("usage"), std::string::npos) << arguments;
    }
    // The file "injected" would appear in the working directory if the launcher evaluated its
    // argument as a command.
    EXPECT_FALSE(fs::exists(work / "injected"));
    EXPECT_FALSE(fs::exists(work / "results" / "n_quorvel"));

    // With a valid argument but one C file gone, the status is 1, apart from the 2 of a usage
    // error.
    fs::remove(work / "results" / "csqme.c");
    const Command missing = launch("c");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no C code"), std::string::npos) << missing.err;
}

}  // namespace
