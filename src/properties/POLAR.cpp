// POLAR - polarisabilities by finite fields. The molecule becomes a Cartesian system without
// variables (on its principal axes unless LET), its zero-field heat is computed, and FFHPOL
// applies uniform fields of one and two steps along the axes and their pairs, recomputes the SCF
// heat and the dipole for each, and derives the dipole moment, the polarisability and the first
// and second hyperpolarisabilities twice: from the energies (E4) and from the dipoles (DIP).
// Reads  KEYLINE, GEOARR, ZMCONN, MOLSPEC, SOLIDS, ATPARM.ATPOL, ELEMTAB, DENSMAT.PTOT
// Writes XYZREF, GEOARR.GEO, ZMCONN (NATALL, ATLAB, NA(1)), ATLABTX, OPTVAR.NVAR, SYMDEP.NDEP,
//        OPTCTL (PASSFLG, RAPIDOK), EFIELD; every area an SCF calculation writes
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "properties/properties.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

DipoleSource dipoleForTests;

namespace {

constexpr double kHartree = 627.5059527;    // kcal/mol per hartree
constexpr double kDebyePerAu = 2.541563;    // debye per atomic unit of dipole
constexpr double kFieldFactor = 51.4257;    // the field term of the one-electron matrix
constexpr double kDefaultField = 0.001;     // atomic units
// Atomic units of polarisability per cubic angstrom, kept in single precision.
const double kAuPerCubicAngstrom = f32(6.74834);

void orientOnPrincipalAxes();
double makeCartesian();

}  // namespace

void POLAR() {
  auto& ctl = OPTCTL;
  // A polymer's translation vectors would be dropped with the dummy atoms while the periodic
  // integral set-up of the job stays: the field runs would not describe the system.
  if (SOLIDS.NTVEC > 0) {
    WRITEF(6, "(//,A,/,A)", " POLARIZABILITIES CANNOT BE CALCULATED FOR A SYSTEM WITH TRANSLATION VECTORS",
           " (POLYMER, LAYER OR SOLID): POLAR IS NOT DONE");
    return;
  }
  ctl.RAPIDOK = 0;
  const bool let = hasKey(KEYLINE, " LET");
  WRITEF(6,
         "('1',20('*'),' FINITE-FIELD POLARIZABILITIES ',20('*'),/,/,'    THE F-F METHOD IS PERFORMED USING BOTH "
         "AN ENERGY',/,'    AND DIPOLE MOMENT EXPANSION.  THESE RESULTS ARE',/,'    LISTED BELOW AS \"E4\" AND "
         "\"DIP\", RESPECTIVELY.')");
  GMETRY(GEOARR.GEO, XYZREF);
  if (!let) orientOnPrincipalAxes();
  ctl.PASSFLG = 1;
  ZMCONN.NA(1) = kCartesianInput;  // the geometry is Cartesian from now on
  SYMDEP.NDEP = 0;
  const double atpol = makeCartesian();

  OPTVAR.NVAR = 0;
  std::vector<double> work(static_cast<std::size_t>(3 * SIZES.atoms + 3), 0.0);
  double heat = 0.0;
  driverEnergy(OPTVAR.XPARAM.raw(), true, heat, true, work.data(), false);
  WRITEF(6, "(/,/,' ENERGY OF \"REORIENTED\" SYSTEM WITHOUT FIELD:',F20.10)", heat);
  FFHPOL(heat, atpol, work.data());
}

namespace {

// The rotation onto the principal axes of inertia; the atoms end centred on their centre of mass.
void orientOnPrincipalAxes() {
  const auto& mol = MOLSPEC;
  const int nat = mol.NATREAL;
  double a = 0.0, b = 0.0, c = 0.0, molwt = 0.0, rot[9];
  AXIS(XYZREF.raw(), nat, a, b, c, molwt, 1, rot);
  auto R = [&](int j, int i) { return rot[3 * (i - 1) + (j - 1)]; };
  WRITEF(6, "(/,' ROTATION MATRIX FOR ORIENTATION OF MOLECULE:',/)");
  for (int i = 1; i <= 3; ++i) WRITEF(6, "(5X,3F12.6)", R(i, 1), R(i, 2), R(i, 3));
  for (int n = 1; n <= nat; ++n) {
    const double x[3] = {XYZREF(1, n), XYZREF(2, n), XYZREF(3, n)};
    for (int i = 1; i <= 3; ++i) XYZREF(i, n) = x[0] * R(1, i) + x[1] * R(2, i) + x[2] * R(3, i);
  }
  WRITEF(6, "(//10X,'CARTESIAN COORDINATES ',/)");
  WRITEF(6, "(4X,'NO.',7X,'ATOM',9X,'X',                       9X,'Y',9X,'Z',/)");
  for (int n = 1; n <= nat; ++n)
    WRITEF(6, "(I6,8X,A2,4X,3F10.4)", n, ELEMTAB.ELSYM(mol.ATNUM(n)), XYZREF(1, n), XYZREF(2, n), XYZREF(3, n));
}

// The input atoms other than dummies and translation vectors, in order, with the Cartesian
// coordinates of XYZREF shifted to their plain mean. Returns the sum of their additive atomic
// polarisabilities.
double makeCartesian() {
  auto& zm = ZMCONN;
  auto& geo = GEOARR.GEO;
  int n = 0;
  for (int i = 1; i <= zm.NATALL; ++i) {
    const int z = zm.ATLAB(i);
    if (z == kDummyAtom || z == kTranslationVector) continue;
    ++n;
    zm.ATLAB(n) = z;
    ATLABTX.LABELS(n) = ATLABTX.LABELS(i);
    for (int m = 1; m <= 3; ++m) geo(m, n) = XYZREF(m, n);
  }
  zm.NATALL = n;
  double atpol = 0.0;
  for (int m = 1; m <= 3; ++m) {
    double mean = 0.0;
    for (int a = 1; a <= n; ++a) mean += geo(m, a);
    mean /= std::max(n, 1);
    for (int a = 1; a <= n; ++a) geo(m, a) -= mean;
  }
  for (int a = 1; a <= n; ++a) atpol += ATPARM.ATPOL(zm.ATLAB(a));
  return atpol;
}

// ---- The field runs

// The axis letters of the listing, by axis number.
constexpr const char* kAxes[4] = {"", "X", "Y", "Z"};

// Steps of a single-axis run, in run order, and of a pair run (along the higher axis i, then
// the lower axis k).
constexpr int kSingle[4] = {1, -1, 2, -2};
constexpr int kPairA[4] = {1, 1, -1, -1};
constexpr int kPairB[4] = {1, -1, -1, 1};

// Heats (kcal/mol, with the nuclear term) and dipoles (atomic units) of the 36 runs.
struct FieldRuns {
  double e0 = 0.0;
  double single[4][4] = {};     // [axis][step of kSingle]
  double dip[4][4][4] = {};     // [axis][step][component]
  double pair1[4][4][4] = {};   // [i][k][step of kPairA/B], k < i, at one field step
  double pair2[4][4][4] = {};   // the same at two steps
  double pairDip[4][4][4] = {}; // component i of the dipole of the one-step pair runs
};

struct FieldContext {
  double F = 0.0;
  double nuclear[4] = {};       // N_i per unit step along axis i, kcal/mol
  double nuclearSecond[4] = {}; // the same in single-precision constants, for the second axis
  double* work = nullptr;
  bool debug = false;
};

double runField(const FieldContext& c, int i, int a, int k, int b, double* dipole) {
  for (int m = 1; m <= 3; ++m) EFIELD(m) = 0.0;
  EFIELD(i) = a * c.F;
  if (k > 0) EFIELD(k) = b * c.F;
  double heat = 0.0;
  driverEnergy(OPTVAR.XPARAM.raw(), true, heat, true, c.work, false);
  heat += a * c.nuclear[i];
  if (k > 0) heat += b * c.nuclearSecond[k];
  if (dipole) {
    double v[3];
    if (dipoleForTests)
      dipoleForTests(v);
    else
      DIPIND(v);
    for (int m = 0; m < 3; ++m) dipole[m] = v[m];
  }
  return heat;
}

void runAllFields(const FieldContext& c, FieldRuns& r) {
  for (int i = 1; i <= 3; ++i) {
    if (c.debug) WRITEF(6, "(/,/,' ****** FIELD IN ',A1,' DIRECTION *****',/)", kAxes[i]);
    double debye[4] = {};
    for (int s = 0; s < 4; ++s) {
      double d[3];
      r.single[i][s] = runField(c, i, kSingle[s], 0, 0, d);
      debye[s] = d[i - 1];
      for (int m = 1; m <= 3; ++m) r.dip[i][s][m] = d[m - 1] / kDebyePerAu;
    }
    if (c.debug) {
      WRITEF(6, "(' FIELDS OF: ',5X,'F',21X,'2F')");
      WRITEF(6,
             "('  ENERGY:',/,'   + ',2(F20.10,3X),/,'   - ',2(F20.10,3X),/,'  DIPOLE:',/,'   + ',2(F20.10,3X),/,"
             "'   - ',2(F20.10,3X))",
             r.single[i][0], r.single[i][2], r.single[i][1], r.single[i][3], debye[0], debye[2], debye[1], debye[3]);
    }
    for (int k = 1; k < i; ++k) {
      for (int s = 0; s < 4; ++s) {
        double d[3];
        r.pair1[i][k][s] = runField(c, i, kPairA[s], k, kPairB[s], d);
        r.pairDip[i][k][s] = d[i - 1] / kDebyePerAu;
      }
      for (int s = 0; s < 4; ++s) r.pair2[i][k][s] = runField(c, i, 2 * kPairA[s], k, 2 * kPairB[s], nullptr);
      if (c.debug) {
        // Printed as (+,+), (+,-), (-,+), (-,-).
        WRITEF(6, "(/,' ',12X,'+,+',15X,'+,-',15X,'-,+',15X,'-,-')");
        WRITEF(6, "('  E ',4F15.6)", r.pair1[i][k][0], r.pair1[i][k][1], r.pair1[i][k][3], r.pair1[i][k][2]);
        WRITEF(6, "(' 2E ',4F15.6)", r.pair2[i][k][0], r.pair2[i][k][1], r.pair2[i][k][3], r.pair2[i][k][2]);
      }
    }
  }
  for (int m = 1; m <= 3; ++m) EFIELD(m) = 0.0;
}

// ---- The finite-difference formulas

struct Tensors {
  double mu[2][4] = {};         // [E4, DIP][axis]
  double alpha[2][4][4] = {};   // symmetric
  double beta[2][9] = {};       // rows XXX, XYY, XZZ, YYY, YXX, YZZ, ZZZ, ZXX, ZYY
  double gamma[2][6] = {};      // rows XXXX, YYYY, ZZZZ, XXYY, XXZZ, YYZZ
};

// The rows of the beta table as (p, q): beta_pqq.
constexpr int kBetaRows[9][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 1}, {2, 3}, {3, 3}, {3, 1}, {3, 2}};

Tensors deriveTensors(const FieldRuns& r, double F, double atomic) {
  Tensors t;
  const double rf = 1.0 / F, H = kHartree, e0 = r.e0;
  // Single-axis heats and dipoles by step: +1, -1, +2, -2.
  auto E = [&](int i, int step) { return r.single[i][step == 1 ? 0 : step == -1 ? 1 : step == 2 ? 2 : 3]; };
  auto d = [&](int j, int i, int step) { return r.dip[i][step == 1 ? 0 : step == -1 ? 1 : step == 2 ? 2 : 3][j]; };
  // Pair heats by the steps along i and k.
  auto P = [&](int i, int k, int a, int b) {
    const int s = a > 0 ? (b > 0 ? 0 : 1) : (b < 0 ? 2 : 3);
    return std::abs(a) == 1 ? r.pair1[i][k][s] : r.pair2[i][k][s];
  };
  auto Pd = [&](int i, int k, int a, int b) { return r.pairDip[i][k][a > 0 ? (b > 0 ? 0 : 1) : (b < 0 ? 2 : 3)]; };
  double betaE[4][4] = {}, betaD[4][4] = {};  // beta_pqq
  for (int i = 1; i <= 3; ++i) {
    t.mu[0][i] = (-(2.0 / 3.0) * (E(i, 1) - E(i, -1)) + (1.0 / 12.0) * (E(i, 2) - E(i, -2))) * rf / H;
    t.mu[1][i] = (2.0 / 3.0) * (d(i, i, 1) + d(i, i, -1)) - (1.0 / 6.0) * (d(i, i, 2) + d(i, i, -2));
    t.alpha[0][i][i] =
        (-(4.0 / 3.0) * (E(i, 1) + E(i, -1)) + (1.0 / 12.0) * (E(i, 2) + E(i, -2)) + 2.5 * e0) * rf * rf / H + atomic;
    t.alpha[1][i][i] = ((2.0 / 3.0) * (d(i, i, 1) - d(i, i, -1)) - (1.0 / 12.0) * (d(i, i, 2) - d(i, i, -2))) * rf;
    betaE[i][i] = ((E(i, 1) - E(i, -1)) - 0.5 * (E(i, 2) - E(i, -2))) * rf * rf * rf / H;
    for (int j = 1; j <= 3; ++j)
      betaD[j][i] = ((d(j, i, 2) + d(j, i, -2) - d(j, i, 1) - d(j, i, -1)) / 3.0) * rf * rf;
    t.gamma[0][i - 1] = (-6.0 * e0 + 4.0 * (E(i, 1) + E(i, -1)) - (E(i, 2) + E(i, -2))) * std::pow(rf, 4) / H;
    t.gamma[1][i - 1] = (0.5 * (d(i, i, 2) - d(i, i, -2)) - (d(i, i, 1) - d(i, i, -1))) * std::pow(rf, 3);
    for (int k = 1; k < i; ++k) {
      t.alpha[0][i][k] = t.alpha[0][k][i] =
          ((P(i, k, 2, 2) - P(i, k, 2, -2) - P(i, k, -2, 2) + P(i, k, -2, -2)) / 48.0 -
           (P(i, k, 1, 1) - P(i, k, 1, -1) - P(i, k, -1, 1) + P(i, k, -1, -1)) / 3.0) *
          rf * rf / H;
      // The lower axis k of the dipole under the field along the higher axis i.
      t.alpha[1][i][k] = t.alpha[1][k][i] =
          ((2.0 / 3.0) * (d(k, i, 1) - d(k, i, -1)) - (1.0 / 12.0) * (d(k, i, 2) - d(k, i, -2))) * rf;
      // beta_iik = beta_kii and beta_ikk.
      betaE[k][i] = (0.5 * (P(i, k, -1, -1) - P(i, k, -1, 1) - P(i, k, 1, 1) + P(i, k, 1, -1)) + E(k, 1) - E(k, -1)) *
                    rf * rf * rf / H;
      betaE[i][k] = (0.5 * (P(i, k, -1, 1) - P(i, k, 1, -1) - P(i, k, 1, 1) + P(i, k, -1, -1)) + E(i, 1) - E(i, -1)) *
                    rf * rf * rf / H;
      const int row = i + k + 1;  // XXYY 4, XXZZ 5, YYZZ 6 (1-based)
      t.gamma[0][row - 1] = (2.0 * (E(i, 1) + E(i, -1) + E(k, 1) + E(k, -1) - 2.0 * e0) -
                             (P(i, k, 1, 1) + P(i, k, 1, -1) + P(i, k, -1, 1) + P(i, k, -1, -1))) *
                            std::pow(rf, 4) / H;
      t.gamma[1][row - 1] =
          (0.5 * (Pd(i, k, 1, -1) - Pd(i, k, -1, -1) - Pd(i, k, -1, 1) + Pd(i, k, 1, 1)) - (d(i, i, 1) - d(i, i, -1))) *
          std::pow(rf, 3);
    }
  }
  for (int row = 0; row < 9; ++row) {
    t.beta[0][row] = betaE[kBetaRows[row][0]][kBetaRows[row][1]];
    t.beta[1][row] = betaD[kBetaRows[row][0]][kBetaRows[row][1]];
  }
  return t;
}

// ---- The report

void printDipoleAndAlpha(const Tensors& t) {
  WRITEF(6, "(/,/,' ',30('*'),' DIPOLE ',30('*'),/,/)");
  WRITEF(6, "(21X,'E4',13X,'DIP',/)");
  for (int i = 1; i <= 3; ++i) WRITEF(6, "(5X,A1,7X,2F15.6)", kAxes[i], t.mu[0][i], t.mu[1][i]);
  double size[2];
  for (int c = 0; c < 2; ++c) size[c] = std::sqrt(t.mu[c][1] * t.mu[c][1] + t.mu[c][2] * t.mu[c][2] + t.mu[c][3] * t.mu[c][3]);
  WRITEF(6, "(/,/,' MAGNITUDE:  ',2F15.6,'  (A.U.)',/,' ',12X,2F15.6,'  (DEBYE)')", size[0], size[1],
         kDebyePerAu * size[0], kDebyePerAu * size[1]);

  WRITEF(6, "(/,/,' ',22('*'),' POLARIZABILITY (ALPHA)',21('*'),/,/)");
  WRITEF(6, "('  COMPONENT',12X,'E4',13X,'DIP',/)");
  constexpr struct { const char* label; int i, j; } rows[6] = {
      {"XX  ", 1, 1}, {"YY  ", 2, 2}, {"ZZ  ", 3, 3}, {"XY  ", 1, 2}, {"XZ  ", 1, 3}, {"YZ  ", 2, 3}};
  for (const auto& r : rows) WRITEF(6, "(' ',5X,A4,5X,2F15.6)", r.label, t.alpha[0][r.i][r.j], t.alpha[1][r.i][r.j]);
  double mean[2];
  for (int c = 0; c < 2; ++c) mean[c] = (t.alpha[c][1][1] + t.alpha[c][2][2] + t.alpha[c][3][3]) / 3.0;
  WRITEF(6,
         "(/,/,' AVERAGE POLARIZABILITY:',8X,'E4',13X,'DIP',/,' ',24X,2F15.6,'  A.U.',/,' ',24X,2F15.6,'  "
         "ANG.**3',/,' ',24X,2(1P,D15.6),'  ESU')",
         mean[0], mean[1], 0.14818 * mean[0], 0.14818 * mean[1], 2.96352E-25 * mean[0], 2.96352E-25 * mean[1]);
}

void printBeta(const Tensors& t) {
  constexpr const char* rows[9] = {"XXX ", "XYY ", "XZZ ", "YYY ", "YXX ", "YZZ ", "ZZZ ", "ZXX ", "ZYY "};
  WRITEF(6, "(/,/,' ',30('*'),' SECOND-ORDER (BETA)',25('*'),/,/)");
  WRITEF(6, "(29X,A2,25X,A6)", "1X", "(1/2)X");
  WRITEF(6, "('  COMPONENT',2(12X,'E4',10X,'DIP',2X),/)");
  for (int r = 0; r < 9; ++r)
    WRITEF(6, "(' ',5X,A4,2(5X,2F12.3))", rows[r], t.beta[0][r], t.beta[1][r], 0.5 * t.beta[0][r], 0.5 * t.beta[1][r]);
  // The vector part is the trace over the last two indices times 3/5 (the printed formula's
  // 2/5 would not be the vector part of a symmetric beta).
  double B[2][4] = {};
  for (int c = 0; c < 2; ++c)
    for (int p = 1; p <= 3; ++p)
      for (int r = 0; r < 9; ++r)
        if (kBetaRows[r][0] == p) B[c][p] += 0.6 * t.beta[c][r];
  WRITEF(6, "(/,/,' VECTOR COMPONENTS GIVEN BY:',/,'      BI = (2/5)*(BI11+BI22+BI33)',/)");
  constexpr const char* labels[4] = {"", "BX", "BY", "BZ"};
  for (int p = 1; p <= 3; ++p)
    WRITEF(6, "(' ',6X,A2,2(6X,2F12.3))", labels[p], B[0][p], B[1][p], 0.5 * B[0][p], 0.5 * B[1][p]);
  double along[2];
  for (int c = 0; c < 2; ++c) {
    const double size = std::sqrt(t.mu[c][1] * t.mu[c][1] + t.mu[c][2] * t.mu[c][2] + t.mu[c][3] * t.mu[c][3]);
    // A molecule without a dipole has no direction to project on.
    along[c] = size > 0.0 ? (B[c][1] * t.mu[c][1] + B[c][2] * t.mu[c][2] + B[c][3] * t.mu[c][3]) / size : 0.0;
  }
  constexpr double kEsu = 0.0086571;
  WRITEF(6, "(/,/,'  VALUE OF BETA ALONG THE DIPOLE MOMENT:',/)");
  WRITEF(6, "(' ',4X,'B(AU)',2(5X,2F12.3,2X),/,' ',4X,'B(ESU)',4X,2F12.3,7X,2F12.3,' (X10-30)')", along[0], along[1],
         0.5 * along[0], 0.5 * along[1], kEsu * along[0], kEsu * along[1], kEsu * 0.5 * along[0],
         kEsu * 0.5 * along[1]);
}

void printGamma(const Tensors& t) {
  constexpr const char* rows[6] = {"XXXX", "YYYY", "ZZZZ", "XXYY", "XXZZ", "YYZZ"};
  WRITEF(6, "(/,/,' ',24('*'),' THIRD-ORDER (GAMMA)',24('*'),/,/)");
  WRITEF(6, "(23X,A2,25X,A6)", "1X", "(1/6)X");
  WRITEF(6, "(' ',17X,'E4',8X,'DIP',16X,'E4',8X,'DIP',/)");
  for (int r = 0; r < 6; ++r)
    WRITEF(6, "(5X,A4,2F12.3,5X,2F12.3)", rows[r], t.gamma[0][r], t.gamma[1][r], t.gamma[0][r] / 6.0,
           t.gamma[1][r] / 6.0);
  double g[2];
  for (int c = 0; c < 2; ++c)
    g[c] = 0.2 * (t.gamma[c][0] + t.gamma[c][1] + t.gamma[c][2] + 2.0 * (t.gamma[c][3] + t.gamma[c][4] + t.gamma[c][5]));
  WRITEF(6,
         "(/,/,' AVERAGE GAMMA GIVEN BY:',/,'    (1/5)*[GXXX + GYYY + GZZZ + 2.0*(GXXYY + GXXZZ + GYYZZ)]')");
  WRITEF(6, "(/,20X,A2,22X,A6)", "1X", "(1/6)X");
  constexpr double kEsu = 0.000505116;
  WRITEF(6,
         "(/,' <GAMMA> ',1P,D12.5,1P,D12.5,5X,1P,D12.5,1P,D12.5,'  A.U.',/,' ',8X,1P,D12.5,1P,D12.5,5X,1P,D12.5,1P,"
         "D12.5,'  ESU (X10-36)')",
         g[0], g[1], g[0] / 6.0, g[1] / 6.0, kEsu * g[0], kEsu * g[1], kEsu * g[0] / 6.0, kEsu * g[1] / 6.0);
}

// The converged zero-field densities and the extrapolation's history, kept over the field runs
// so that the zero-field SCF repeated after them starts converged instead of from the last
// field's density.
struct ZeroFieldDensity {
  std::vector<double> saved;
  long linear = 0;
  template <class Copy>
  void each(Copy copy) {
    auto& den = DENSMAT;
    double* areas[7] = {den.PTOT.raw(), den.PALPHA.raw(), den.PBETA.raw(), SCFOLD.start(1), SCFOLD.start(2),
                        SCFOLD.start(3), SCFOLD.start(4)};
    for (int a = 0; a < 7; ++a) copy(areas[a], saved.data() + a * linear);
  }
  void save() {
    const long n = MOLSPEC.NORBTOT;
    linear = n * (n + 1) / 2;
    saved.assign(static_cast<std::size_t>(7 * linear), 0.0);
    each([&](const double* area, double* keep) { std::copy(area, area + linear, keep); });
  }
  void restore() {
    each([&](double* area, const double* keep) { std::copy(keep, keep + linear, area); });
  }
};

}  // namespace

void FFHPOL(double HEAT, double ATPOLSUM, double* WORK) {
  const auto& mol = MOLSPEC;
  FieldContext c;
  c.F = kDefaultField;
  if (hasKey(KEYLINE, "POLAR=")) c.F = READA(KEYLINE, INDEX(KEYLINE, "POLAR="));
  if (c.F == 0.0) {
    WRITEF(6, "(/,/,A)", " THE FIELD AFTER POLAR= MUST NOT BE ZERO: THE POLARIZABILITIES ARE NOT CALCULATED");
    return;
  }
  c.work = WORK;
  c.debug = hasKey(KEYLINE, "DEBUG");
  WRITEF(6, "(/,/,' APPLIED ELECTRIC FIELD MAGNITUDE: ',F15.5)", c.F);
  const double atomic = kAuPerCubicAngstrom * ATPOLSUM;
  WRITEF(6, "(/,/,' ATOMIC CONTRIBUTION TO THE POLARIZABILITY: ',F15.6,/,'  (IT IS ONLY APPLIED TO THE E4 RESULT)')",
         atomic);

  // The nuclei's energy in the field, which the electronic heat leaves out.
  for (int i = 1; i <= 3; ++i) {
    double zx = 0.0;
    for (int a = 1; a <= mol.NATREAL; ++a) zx += ELEMTAB.ELCORE(mol.ATNUM(a)) * GEOARR.GEO(i, a);
    c.nuclear[i] = kEvToKcal * kFieldFactor * c.F * zx;
    c.nuclearSecond[i] = f32(kEvToKcal) * f32(kFieldFactor) * c.F * zx;
  }

  FieldRuns runs;
  runs.e0 = HEAT;
  ZeroFieldDensity zero;
  zero.save();
  runAllFields(c, runs);
  // The job goes on from here (ESP may follow): leave the zero-field wavefunction behind, not
  // that of the last field.
  zero.restore();
  double heat = 0.0;
  driverEnergy(OPTVAR.XPARAM.raw(), true, heat, true, WORK, false);

  const Tensors t = deriveTensors(runs, c.F, atomic);
  printDipoleAndAlpha(t);
  printBeta(t);
  printGamma(t);
}

// ---- The dipole of each field run

namespace {

// MINDO/3 keeps its own s-p hybridisation factors per element.
double mindo3Hybrid(int z) {
  switch (z) {
    case 5: return 6.52059;
    case 6: return 4.25368;
    case 7: return 2.9475;
    case 8: return 2.13979;
    case 9: return 2.22107;
    case 14: return 6.66306;
    case 15: return 5.65762;
    case 16: return 6.34555;
    case 17: return 2.52296;
    default: return 0.0;
  }
}

struct DipindState {
  bool ready = false;
  bool ion = false;                   // |total charge| > 0.5 at the first call of the job
  std::vector<double> hybrid;         // per element code
};
DipindState dipind;
const StateReset dipindReset("DIPIND", Lifetime::Job, [] { dipind = DipindState{}; });

}  // namespace

void DIPIND(double* VECTOR) {
  const auto& mol = MOLSPEC;
  const int nat = mol.NATREAL;
  std::vector<double> q(static_cast<std::size_t>(std::max(nat, 1)));
  CHRGE(DENSMAT.PTOT.raw(), q.data());
  for (int a = 1; a <= nat; ++a) q[a - 1] = ELEMTAB.ELCORE(mol.ATNUM(a)) - q[a - 1];
  Array2<double> xyz("DIPIND.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);

  if (!dipind.ready) {
    dipind.ready = true;
    dipind.hybrid.assign(kElements + 1, 0.0);
    const bool mindo3 = METHPEP.METHIDX == 4;
    for (int z = 2; z <= kElements; ++z)
      dipind.hybrid[z] = mindo3 ? mindo3Hybrid(z) : f32(kHybridDipoleFactor) * MPOLPAR.MPDD(z);
    double charge = 0.0;
    for (int a = 1; a <= nat; ++a) charge += q[a - 1];
    dipind.ion = std::abs(charge) > 0.5;
  }
  if (dipind.ion) {
    double mass = 0.0, centre[3] = {0.0, 0.0, 0.0};
    for (int a = 1; a <= nat; ++a) {
      mass += ELMASS(mol.ATNUM(a));
      for (int m = 1; m <= 3; ++m) centre[m - 1] += ELMASS(mol.ATNUM(a)) * xyz(m, a);
    }
    if (mass > 0.0)
      for (int a = 1; a <= nat; ++a)
        for (int m = 1; m <= 3; ++m) xyz(m, a) -= centre[m - 1] / mass;
  }
  for (int i = 1; i <= 3; ++i) {
    double p = 0.0, s = 0.0;
    for (int a = 1; a <= nat; ++a) {
      p += kDebyePerElectronAngstrom * q[a - 1] * xyz(i, a);
      const int first = mol.ORBFST(a);
      if (mol.ORBLST(a) - first >= 3) s -= dipind.hybrid[mol.ATNUM(a)] * DENSMAT.PTOT(packedIndex(first + i, first));
    }
    VECTOR[i - 1] = -(p + s);
  }
}

}  // namespace quelt
