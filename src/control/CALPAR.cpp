// CALPAR - recomputes, from the primary one-centre parameters of the current method, what the
// integral code derives from them: the isolated-atom electronic energy, the dipole and
// quadrupole charge separations of the multipole model and its three additive terms. Runs after
// external parameters were stored, so that a changed exponent or one-centre integral reaches
// every dependent quantity. With DEP it prints the whole working parameter set as source-code
// data lines.
// Reads  ZETAS, ONECEN, CURTWO, RESINT, CORECORE, KEYLINE
// Writes ZETAS.ZP and CURTWO.HSP (their floors), CURTWO.ATEISOL, MPOLPAR
//
// Only the working tables change: the stored method sets, from which every job loads its
// tables, stay as they are, so what one job derives from its external values never reaches a
// later job (nor a job of another method, nor the older sulfur set, whose own integrals are
// empty and would leave it with a zero monopole term).
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "control/control.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

namespace {

constexpr int kLastRecomputed = 98;
constexpr int kGaussTerms = 10;

// eV to hartree: the reciprocal of 27.21 taken in single precision, as the multipole model was
// fitted with it; hydrogen's fixed terms use the double-precision reciprocal. Both stay.
constexpr double kToHartree = 0.03675119565037576;
constexpr double kToHartreeHydrogen = 0.036751194413818446;

// Coefficients of USS, UPP, UDD, GSS, GPP, GSP, GP2, HSP, GSD, GDD in the isolated-atom energy:
// how often each one-centre term occurs in the element's ground-state valence configuration.
using Coefficients = std::array<double, 10>;
constexpr Coefficients kNone{};
constexpr Coefficients kS1{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Coefficients kS2{2, 0, 0, 1, 0, 0, 0, 0, 0, 0};
constexpr Coefficients kP1{2, 1, 0, 1, 0, 2, 0, -1, 0, 0};
constexpr Coefficients kP2{2, 2, 0, 1, -0.5, 4, 1.5, -2, 0, 0};
constexpr Coefficients kP3{2, 3, 0, 1, -1.5, 6, 4.5, -3, 0, 0};
constexpr Coefficients kP4{2, 4, 0, 1, -0.5, 8, 6.5, -4, 0, 0};
constexpr Coefficients kP5{2, 5, 0, 1, 0, 10, 10, -5, 0, 0};
constexpr Coefficients kP6{0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
// d^n s^a: n d electrons interact with each of the a s electrons and with each other.
constexpr Coefficients dShell(int n, int a) {
  return {static_cast<double>(a), 0, static_cast<double>(n), a == 2 ? 1.0 : 0.0, 0, 0, 0, 0,
          static_cast<double>(n * a), static_cast<double>(n * (n - 1) / 2)};
}
// A filled d shell with one s electron, and with two.
constexpr Coefficients kD10S1{1, 0, 10, 0, 0, 0, 0, 0, 10, 0};
constexpr Coefficients kD10S2{2, 0, 10, 1, 0, 0, 0, 0, 0, 0};
constexpr Coefficients kD10{0, 0, 10, 0, 0, 0, 0, 0, 0, 0};

const Coefficients& coefficientsOf(int z) {
  static const std::array<Coefficients, kElements + 1> table = [] {
    std::array<Coefficients, kElements + 1> t{};
    t.fill(kNone);
    auto set = [&t](std::initializer_list<int> codes, const Coefficients& c) {
      for (int z : codes) t[static_cast<std::size_t>(z)] = c;
    };
    set({1, 3, 11, 19, 37, 55, 87}, kS1);
    set({2, 4, 12, 20, 38, 56, 88}, kS2);
    set({5, 13, 31, 49, 81}, kP1);
    set({6, 14, 32, 50, 82}, kP2);
    set({7, 15, 33, 51, 83}, kP3);
    set({8, 16, 34, 52, 84}, kP4);
    set({9, 17, 35, 53, 85}, kP5);
    set({10, 18, 36, 54, 86}, kP6);
    // The transition metals in their ground-state configurations.
    set({21, 39, 57, 71, 89}, dShell(1, 2));
    set({22, 40, 72}, dShell(2, 2));
    set({23, 73}, dShell(3, 2));
    set({74}, dShell(4, 2));
    set({41}, dShell(4, 1));
    set({24, 42}, dShell(5, 1));
    set({25, 43, 75}, dShell(5, 2));
    set({26, 76}, dShell(6, 2));
    set({44}, dShell(7, 1));
    set({27, 77}, dShell(7, 2));
    set({45}, dShell(8, 1));
    set({28}, dShell(8, 2));
    set({78}, dShell(9, 1));
    set({46}, kD10);
    set({29, 47, 79}, kD10S1);
    set({30, 48, 80}, kD10S2);
    // The older silicon and sulfur sets.
    set({90}, kP2);
    set({91}, kP4);
    return t;
  }();
  return table[static_cast<std::size_t>(z)];
}

// Principal quantum number of the valence shell. The codes that hold the older silicon and
// sulfur sets take silicon's and sulfur's: with 0 their charge separations would be wrong, and
// those values reach a later job that puts the older sets in place.
int principalQuantumNumber(int z) {
  if (z == 90 || z == 91) return 3;
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  if (z <= 54) return 5;
  if (z <= 86) return 6;
  return 0;
}

// Five secant steps on f(x) = target from x1 and x2 = x1 + 0.04; the last x2. Once the two last
// values of f coincide the root is as good as it gets, and a further step would divide by zero.
template <class F>
double secant(F f, double target, double x1) {
  double x2 = x1 + f32(0.04);
  for (int step = 1; step <= 5; ++step) {
    const double f1 = f(x1), f2 = f(x2);
    if (f2 == f1) break;
    const double x3 = x1 + (target - f1) * (x2 - x1) / (f2 - f1);
    x1 = x2;
    x2 = x3;
  }
  return x2;
}

void printDataLines();

}  // namespace

void CALPAR() {
  auto& zet = ZETAS;
  const auto& one = ONECEN;
  auto& two = CURTWO;
  auto& mp = MPOLPAR;
  for (int z = 2; z <= kLastRecomputed; ++z) {
    if (zet.ZS(z) < 0.0001 && zet.ZP(z) < 0.0001) continue;
    if (zet.ZP(z) < 0.3) zet.ZP(z) = 0.3;
    const double hpp = std::max(0.1, (two.GPP(z) - two.GP2(z)) / 2);
    two.HSP(z) = std::max(1.0E-7, two.HSP(z));
    const double zs = zet.ZS(z), zp = zet.ZP(z), hsp = two.HSP(z);

    const Coefficients& c = coefficientsOf(z);
    const double terms[10] = {one.USS(z), one.UPP(z), one.UDD(z), two.GSS(z), two.GPP(z),
                              two.GSP(z), two.GP2(z), two.HSP(z), two.GSD(z), two.GDD(z)};
    double eisol = 0.0;
    for (int k = 0; k < 10; ++k) eisol += c[static_cast<std::size_t>(k)] * terms[k];
    two.ATEISOL(z) = eisol;

    // Without a positive s exponent there is no dipole charge separation, and the additive
    // dipole term below would divide by zero: such a value can only come from outside.
    const int n = principalQuantumNumber(z);
    const double dd = zs > 0.0 ? (2 * n + 1) * std::pow(4 * zs * zp, n + 0.5) /
                                     (std::sqrt(3.0) * std::pow(zs + zp, 2 * n + 2))
                               : 0.0;
    if (!(dd > 0.0)) {
      WRITEF(6, "(/,A,I4,A)", " ELEMENT NO.", z, " NEEDS A POSITIVE S EXPONENT (ZS) FOR ITS MULTIPOLE PARAMETERS");
      STOP("non-positive s exponent");
    }
    const double qq = std::sqrt((4.0 * n * n + 6 * n + 2) / 20) / zp;
    mp.MPDD(z) = dd;
    mp.MPQQ(z) = qq;
    mp.MPAM(z) = two.GSS(z) * kToHartree;

    auto f = [dd](double x) { return 0.5 * (x - 1 / std::sqrt(1 / (x * x) + 4 * dd * dd)); };
    mp.MPAD(z) = secant(f, hsp * kToHartree, std::pow(4 * hsp / (f32(108.84) * dd * dd), f32(1.0 / 3.0)));
    auto g = [qq](double x) {
      return 0.25 * (x + 1 / std::sqrt(1 / (x * x) + 8 * qq * qq) - 2 / std::sqrt(1 / (x * x) + 4 * qq * qq));
    };
    mp.MPAQ(z) = secant(g, hpp * kToHartree,
                        std::pow(16 * hpp / (1306.0799560546875 * std::pow(qq, 4)), f32(1.0 / 5.0)));
  }

  // Hydrogen: one s electron; its three additive terms are its one-centre integral in hartree.
  two.ATEISOL(1) = one.USS(1);
  const double gh = two.GSS(1) * kToHartreeHydrogen;
  mp.MPAM(1) = mp.MPAD(1) = mp.MPAQ(1) = gh;

  if (hasKey(KEYLINE, "DEP")) printDataLines();
}

namespace {

// The working parameter set, element by element, as data lines ready to paste into the tables.
void printDataLines() {
  const auto& one = ONECEN;
  const auto& zet = ZETAS;
  const auto& res = RESINT;
  const auto& two = CURTWO;
  const auto& mp = MPOLPAR;
  const auto& cc = CORECORE;
  WRITEF(6, "(' ',1X,'OUTPUT INCLUDES DEBUG INFORMATION',/,/)");
  for (int z = 1; z <= kElements; ++z) {
    if (zet.ZS(z) == 0.0) continue;
    auto always = [z](const char* fmt, double v) { WRITEF(6, fmt, z, v); };
    auto ifNonZero = [z](const char* fmt, double v) {
      if (v != 0.0) WRITEF(6, fmt, z, v);
    };
    WRITEF(6, "('C',20X,'DATA FOR ELEMENT',I3)", z);
    always("(6X,'DATA USSPM3(',I3,')/',F16.7,'D0/')", one.USS(z));
    ifNonZero("(6X,'DATA UPPPM3(',I3,')/',F16.7,'D0/')", one.UPP(z));
    ifNonZero("(6X,'DATA UDDPM3(',I3,')/',F16.7,'D0/')", one.UDD(z));
    ifNonZero("(6X,'DATA BETASP(',I3,')/',F16.7,'D0/')", res.BETAS(z));
    ifNonZero("(6X,'DATA BETAPP(',I3,')/',F16.7,'D0/')", res.BETAP(z));
    ifNonZero("(6X,'DATA BETADP(',I3,')/',F16.7,'D0/')", res.BETAD(z));
    always("(6X,'DATA ZSPM3 (',I3,')/',F16.7,'D0/')", zet.ZS(z));
    ifNonZero("(6X,'DATA ZPPM3 (',I3,')/',F16.7,'D0/')", zet.ZP(z));
    ifNonZero("(6X,'DATA ZDPM3 (',I3,')/',F16.7,'D0/')", zet.ZD(z));
    always("(6X,'DATA ALPPM3(',I3,')/',F16.7,'D0/')", cc.ALP(z));
    always("(6X,'DATA EISOLP(',I3,')/',F16.7,'D0/')", two.ATEISOL(z));
    ifNonZero("(6X,'DATA GSSPM3(',I3,')/',F16.7,'D0/')", two.GSS(z));
    ifNonZero("(6X,'DATA GSPPM3(',I3,')/',F16.7,'D0/')", two.GSP(z));
    ifNonZero("(6X,'DATA GPPPM3(',I3,')/',F16.7,'D0/')", two.GPP(z));
    ifNonZero("(6X,'DATA GP2PM3(',I3,')/',F16.7,'D0/')", two.GP2(z));
    ifNonZero("(6X,'DATA HSPPM3(',I3,')/',F16.7,'D0/')", two.HSP(z));
    ifNonZero("(6X,'DATA DDPM3 (',I3,')/',F16.7,'D0/')", mp.MPDD(z));
    ifNonZero("(6X,'DATA QQPM3 (',I3,')/',F16.7,'D0/')", mp.MPQQ(z));
    always("(6X,'DATA AMPM3 (',I3,')/',F16.7,'D0/')", mp.MPAM(z));
    ifNonZero("(6X,'DATA ADPM3 (',I3,')/',F16.7,'D0/')", mp.MPAD(z));
    ifNonZero("(6X,'DATA AQPM3 (',I3,')/',F16.7,'D0/')", mp.MPAQ(z));
    ifNonZero("(6X,'DATA FN1PM3(',I3,')/',F16.7,'D0/')", cc.FN1(z));
    ifNonZero("(6X,'DATA FN2PM3(',I3,')/',F16.7,'D0/')", cc.FN2(z));
    for (int k = 1; k <= kGaussTerms; ++k) {
      if (cc.GAUSS1(z, k) == 0.0) continue;
      WRITEF(6, "(6X,'DATA GUESP1(',I3,',',I1,')/',           F16.7,'D0/')", z, k, cc.GAUSS1(z, k));
      WRITEF(6, "(6X,'DATA GUESP2(',I3,',',I1,')/',           F16.7,'D0/')", z, k, cc.GAUSS2(z, k));
      WRITEF(6, "(6X,'DATA GUESP3(',I3,',',I1,')/',           F16.7,'D0/')", z, k, cc.GAUSS3(z, k));
    }
  }
}

}  // namespace

}  // namespace quelt
