// ANALYT - the Cartesian derivative of one atom pair's energy at frozen density, analytically:
// the resonance term through the derivatives of the six-Gaussian overlaps, the electron-core
// and electron-electron terms through the derivatives of the local two-centre integrals carried
// into the molecular frame, and the core-core term by the derivative of its closed formula.
// The local integrals themselves are read back, one record per pair, from the scratch unit the
// integral build wrote them to.
// Reads  GAUSSX, METHPEP.ELTYPIX, ELEMTAB, RESINT, CORECORE, MPOLPAR, MIN3SET, CURTWO (VALENS,
//        VALENP), SOLIDS.NTVEC, KEYLINE, CALCNO, scratch unit 2
// Writes DERCON, DRVTMP, ROTMAT.FRAME, GAUSSX.DS
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "control/paramdata.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "electronic/multipole.h"
#include "electronic/workareas.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kBohr = 0.529167;            // angstrom per bohr
constexpr double kBohr2Inv = 3.5712026432599306;  // per square angstrom in bohr^-2
constexpr double kAxisTest = 0.0001;          // angstrom: closer to an axis counts as on it
constexpr double kCoincident = 0.00002;       // square angstrom: the integral build skips the pair
constexpr double kPeriodicCutoff = 60.0;      // angstrom: the integral build's cap for images

// A value with its derivative along one direction: the integrals, the frame and the molecular
// integrals are each one formula evaluated once with this type.
struct Dual {
  double v = 0, d = 0;
};
Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.d + b.d}; }
Dual operator-(Dual a, Dual b) { return {a.v - b.v, a.d - b.d}; }
Dual operator-(Dual a) { return {-a.v, -a.d}; }
Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
Dual operator*(double s, Dual a) { return {s * a.v, s * a.d}; }
Dual operator+(Dual a, double s) { return {a.v + s, a.d}; }
Dual operator/(Dual a, Dual b) { return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)}; }
Dual sqrtOf(Dual a) {
  const double s = std::sqrt(a.v);
  return {s, a.d / (2 * s)};
}
Dual invSqrt(Dual a) {
  const double s = 1.0 / std::sqrt(a.v);
  return {s, -0.5 * a.d * s * s * s};
}

struct AnalytJob {
  int calcno = -1;
  bool gaussians = false;  // AM1 or PM3: Gaussian core-core terms
  bool mindo = false;      // MINDO/3 formulas
};
AnalytJob job;
const StateReset jobReset("ANALYT", Lifetime::Job, [] { job = AnalytJob{}; });

int pairNumber(int a, int b) { return a >= b ? a * (a - 1) / 2 + b : b * (b - 1) / 2 + a; }


}  // namespace

// ---------------------------------------------------------------------------------------------
// Overlap derivatives

void DERS(int fa, int fb, double rb2, double del1, double del2, double del3, int caseNo, int dspos) {
  auto& g = GAUSSX;
  // coordinate differences in bohr
  const double x = del1 / kBohr, y = del2 / kBohr, z = del3 / kBohr;
  double sum = 0;
  for (int p = 1; p <= 6; ++p)
    for (int q = 1; q <= 6; ++q) {
      const double a = g.EXPN(fa, p), b = g.EXPN(fb, q);
      const double w = a + b, D = a * b / w;
      const double base = g.COEF(fa, p) * g.COEF(fb, q) * std::pow(2.0 * std::sqrt(a * b) / w, 1.5) *
                          std::exp(-std::min(D * rb2, 35.0));
      // derivative of the primitive overlap along the direction of x, with respect to the
      // first function's centre; y and z are the differences along the p axes not x
      double f = 0;
      switch (caseNo) {
        case 1: f = -2 * D * x; break;
        case 2: f = -(2 * a * std::sqrt(b) / w) * 2 * D * y * x; break;
        case 3: f = (2 * a * std::sqrt(b) / w) * (1 - 2 * D * x * x); break;
        case 4: f = (2 * std::sqrt(a) * b / w) * 2 * D * y * x; break;
        case 5: f = -(2 * std::sqrt(a) * b / w) * (1 - 2 * D * x * x); break;
        case 6: f = (4 * std::sqrt(a * b) / w) * (-D * y + 2 * D * D * x * x * y); break;
        case 7: f = (4 * std::sqrt(a * b) / w) * 2 * D * D * x * y * z; break;
        case 8: f = (4 * std::sqrt(a * b) / w) * (-D * x + 2 * D * D * x * y * y); break;
        case 9: f = (4 * std::sqrt(a * b) / w) * (-3 * D * x + 2 * D * D * x * x * x); break;
        default: break;
      }
      sum += base * f;
    }
  g.DS(dspos) = sum / kBohr;
}

void overlapSlopes(int ei, int ej, int ni, int nj, const double xi[3], const double xj[3], int k) {
  const int gi = METHPEP.ELTYPIX(ei), gj = METHPEP.ELTYPIX(ej);
  double r2 = 0;
  for (int m = 0; m < 3; ++m) r2 += (xi[m] - xj[m]) * (xi[m] - xj[m]);
  const double rb2 = r2 * kBohr2Inv, del1 = xi[k - 1] - xj[k - 1];
  auto delta = [&](int axis) { return xi[axis - 1] - xj[axis - 1]; };
  // overlap derivatives, i's orbital outermost
  for (int a = 0; a < ni; ++a)
    for (int b = 0; b < nj; ++b) {
      const int pos = a * nj + b + 1;
      GAUSSX.DS(pos) = 0.0;
      int caseNo = 0;
      double d2 = 0, d3 = 0;
      if (a == 0 && b == 0) {
        caseNo = 1;
      } else if (a == 0) {
        caseNo = b == k ? 3 : 2, d2 = delta(b);
      } else if (b == 0) {
        caseNo = a == k ? 5 : 4, d2 = delta(a);
      } else if (a != b) {
        if (a == k || b == k) {
          caseNo = 6, d2 = delta(a == k ? b : a);
        } else {
          caseNo = 7, d2 = delta(a), d3 = delta(b);
        }
      } else {
        caseNo = a == k ? 9 : 8, d2 = delta(a);
      }
      const bool vanishes = caseNo == 1 || caseNo == 2 || caseNo == 4 || caseNo == 7 || caseNo == 8;
      if (vanishes && std::fabs(del1) <= 1e-6) continue;
      DERS(4 * gi - 3 + a, 4 * gj - 3 + b, rb2, del1, d2, d3, caseNo, pos);
    }
}

// ---------------------------------------------------------------------------------------------
// Local two-centre integrals with their derivative along the distance

namespace {

// The 22 local integrals of the multipole model (eV) at distance r (bohr) carrying its
// derivative; entries that do not exist for the pair are left alone.
void localIntegrals(const MultipoleAtom& A, const MultipoleAtom& B, Dual r, Dual RI[22]) {
  constexpr double ev = 27.21, ev1 = 13.605, ev2 = 6.8025;
  auto ri = [&](int k) -> Dual& { return RI[k - 1]; };
  auto rho = [](double x, double y) {
    const double s = 0.5 / x + 0.5 / y;
    return s * s;
  };
  auto sq = [](Dual x) { return x * x; };
  const Dual r2 = r * r;
  Dual d[70], t[70];
  auto inv = [&](int k) { t[k] = invSqrt(d[k]); };
  d[1] = r2 + rho(A.AM, B.AM);
  inv(1);
  const Dual EE = ev * t[1];
  ri(1) = EE;
  Dual DZE, QZZE, QXXE, EDZ, EQZZ, EQXX;
  if (A.sp) {
    const double DA = A.DD, QA = 2 * A.QQ;
    const double ade = rho(A.AD, B.AM), aqe = rho(A.AQ, B.AM);
    d[2] = sq(r + DA) + ade;
    d[3] = sq(r + (-DA)) + ade;
    d[4] = sq(r + (-QA)) + aqe;
    d[5] = sq(r + QA) + aqe;
    d[6] = r2 + aqe;
    d[7] = d[6] + QA * QA;
    for (int k = 2; k <= 7; ++k) inv(k);
    DZE = ev1 * (t[3] - t[2]);
    QZZE = ev2 * (t[4] + t[5]) - ev1 * t[6];
    QXXE = ev1 * (t[7] - t[6]);
    ri(2) = -DZE;
    ri(3) = EE + QZZE;
    ri(4) = EE + QXXE;
  }
  if (B.sp) {
    const double DB = B.DD, QB = 2 * B.QQ;
    const double aed = rho(A.AM, B.AD), aeq = rho(A.AM, B.AQ);
    d[8] = sq(r + (-DB)) + aed;
    d[9] = sq(r + DB) + aed;
    d[10] = sq(r + (-QB)) + aeq;
    d[11] = sq(r + QB) + aeq;
    d[12] = r2 + aeq;
    d[13] = d[12] + QB * QB;
    for (int k = 8; k <= 13; ++k) inv(k);
    EDZ = ev1 * (t[9] - t[8]);
    EQZZ = ev2 * (t[10] + t[11]) - ev1 * t[12];
    EQXX = ev1 * (t[13] - t[12]);
    ri(5) = -EDZ;
    ri(11) = EE + EQZZ;
    ri(12) = EE + EQXX;
  }
  if (!(A.sp && B.sp)) return;
  const double DA = A.DD, QA = 2 * A.QQ, DB = B.DD, QB = 2 * B.QQ, qa = A.QQ, qb = B.QQ;
  const double axx = rho(A.AD, B.AD), adq = rho(A.AD, B.AQ), aqd = rho(A.AQ, B.AD), aqq = rho(A.AQ, B.AQ);
  auto sh = [&](double c) { return r + c; };  // the axial position of a charge pair
  auto c2 = [](double c) { return c * c; };
  d[14] = r2 + (axx + c2(DA - DB));
  d[15] = r2 + (axx + c2(DA + DB));
  d[16] = sq(sh(DA - DB)) + axx;
  d[17] = sq(sh(-DA + DB)) + axx;
  d[18] = sq(sh(-DA - DB)) + axx;
  d[19] = sq(sh(DA + DB)) + axx;
  d[20] = sq(sh(DA)) + adq;
  d[21] = d[20] + QB * QB;
  d[22] = sq(sh(-DA)) + adq;
  d[23] = d[22] + QB * QB;
  d[24] = sq(sh(-DB)) + aqd;
  d[25] = d[24] + QA * QA;
  d[26] = sq(sh(DB)) + aqd;
  d[27] = d[26] + QA * QA;
  d[28] = sq(sh(DA - QB)) + adq;
  d[29] = sq(sh(-DA - QB)) + adq;
  d[30] = sq(sh(DA + QB)) + adq;
  d[31] = sq(sh(-DA + QB)) + adq;
  d[32] = sq(sh(QA - DB)) + aqd;
  d[33] = sq(sh(QA + DB)) + aqd;
  d[34] = sq(sh(-QA - DB)) + aqd;
  d[35] = sq(sh(-QA + DB)) + aqd;
  d[36] = r2 + aqq;
  d[37] = d[36] + c2(QA - QB);
  d[38] = d[36] + c2(QA + QB);
  d[39] = d[36] + QA * QA;
  d[40] = d[36] + QB * QB;
  d[41] = d[39] + QB * QB;
  d[42] = sq(sh(-QB)) + aqq;
  d[43] = d[42] + QA * QA;
  d[44] = sq(sh(QB)) + aqq;
  d[45] = d[44] + QA * QA;
  d[46] = sq(sh(QA)) + aqq;
  d[47] = d[46] + QB * QB;
  d[48] = sq(sh(-QA)) + aqq;
  d[49] = d[48] + QB * QB;
  d[50] = sq(sh(QA - QB)) + aqq;
  d[51] = sq(sh(QA + QB)) + aqq;
  d[52] = sq(sh(-QA - QB)) + aqq;
  d[53] = sq(sh(-QA + QB)) + aqq;
  // the off-axis quadrupole charges sit at the undoubled separations
  d[54] = sq(sh(-qb)) + (c2(DA - qb) + adq);
  d[55] = sq(sh(qb)) + (c2(DA - qb) + adq);
  d[56] = sq(sh(-qb)) + (c2(DA + qb) + adq);
  d[57] = sq(sh(qb)) + (c2(DA + qb) + adq);
  d[58] = sq(sh(qa)) + (c2(qa - DB) + aqd);
  d[59] = sq(sh(-qa)) + (c2(qa - DB) + aqd);
  d[60] = sq(sh(qa)) + (c2(qa + DB) + aqd);
  d[61] = sq(sh(-qa)) + (c2(qa + DB) + aqd);
  d[62] = sq(sh(qa - qb)) + (c2(qa - qb) + aqq);
  d[63] = sq(sh(qa - qb)) + (c2(qa + qb) + aqq);
  d[64] = sq(sh(qa + qb)) + (c2(qa - qb) + aqq);
  d[65] = sq(sh(qa + qb)) + (c2(qa + qb) + aqq);
  d[66] = sq(sh(-qa - qb)) + (c2(qa - qb) + aqq);
  d[67] = sq(sh(-qa - qb)) + (c2(qa + qb) + aqq);
  d[68] = sq(sh(-qa + qb)) + (c2(qa - qb) + aqq);
  d[69] = sq(sh(-qa + qb)) + (c2(qa + qb) + aqq);
  for (int k = 14; k <= 69; ++k) inv(k);
  ppMultipoleTerms(t, EE, EDZ, DZE, EQXX, EQZZ, QXXE, QZZE, ri);
}

MultipoleAtom multipoleAtom(int e) {
  const auto& mp = MPOLPAR;
  const auto& el = ELEMTAB;
  // An atom with at most two orbitals has only the monopole distribution.
  return {el.ELNORB(e) > 2, mp.MPDD(e), mp.MPQQ(e), mp.MPAM(e), mp.MPAD(e), mp.MPAQ(e), el.ELCORE(e)};
}

}  // namespace

void localIntegralSlopes(const MultipoleAtom& A, const MultipoleAtom& B, double rb, double DG[22]) {
  Dual RI[22];
  localIntegrals(A, B, Dual{rb, 1.0}, RI);
  for (int k = 0; k < 22; ++k) DG[k] = RI[k].d;
}

void DELRI(double DG[22], int ni, int nj, double rb, double del1) {
  localIntegralSlopes(multipoleAtom(ni), multipoleAtom(nj), rb, DG);
  // d r_b / d x = (x_i - x_j) / (R 0.529167) with R = r_b 0.529167
  const double chain = del1 / (rb * kBohr * kBohr);
  for (int k = 0; k < 22; ++k) DG[k] *= chain;
}

// ---------------------------------------------------------------------------------------------
// Frame of the pair and its derivative

namespace {

// Frame (columns sigma, pi1, pi2) of the bond vector d = X_i - X_j, each component carrying its
// derivative with respect to bond component k (1..3).
void pairFrameWithSlope(const double dv[3], int k, Dual F[3][3]) {
  const double dx = dv[0], dy = dv[1], dz = dv[2];
  const double rxy = std::sqrt(dx * dx + dy * dy), ryz = std::sqrt(dy * dy + dz * dz),
               rxz = std::sqrt(dx * dx + dz * dz);
  const double R = std::sqrt(dx * dx + dy * dy + dz * dz);
  auto sgn = [](double v) { return v < 0 ? -1.0 : 1.0; };
  for (int m = 0; m < 3; ++m)
    for (int c = 0; c < 3; ++c) F[m][c] = Dual{0, 0};
  // F[m][c]: component m of axis c (0 sigma, 1 pi1, 2 pi2)
  if (rxy < kAxisTest) {
    const double s = sgn(dz);
    F[2][0].v = s, F[1][1].v = 1, F[0][2].v = s;
    if (k == 1) F[0][0].d = 1 / R, F[2][2].d = -1 / R;
    if (k == 2) F[1][0].d = 1 / R, F[2][1].d = -s / R;
    return;
  }
  if (ryz < kAxisTest) {
    const double s = sgn(dx);
    F[0][0].v = s, F[1][1].v = s, F[2][2].v = 1;
    if (k == 2) F[1][0].d = 1 / R, F[0][1].d = -1 / R;
    if (k == 3) F[2][0].d = 1 / R, F[0][2].d = -s / R;
    return;
  }
  if (rxz < kAxisTest) {
    const double s = sgn(dy);
    F[1][0].v = s, F[0][1].v = -s, F[2][2].v = 1;
    if (k == 1) F[0][0].d = 1 / R, F[1][1].d = 1 / R;
    if (k == 3) F[2][0].d = 1 / R, F[1][2].d = -s / R;
    return;
  }
  const Dual X{dx, k == 1 ? 1.0 : 0.0}, Y{dy, k == 2 ? 1.0 : 0.0}, Z{dz, k == 3 ? 1.0 : 0.0};
  const Dual r = sqrtOf(X * X + Y * Y + Z * Z);
  const Dual rho2 = X * X + Y * Y;
  const Dual rho = sqrtOf(rho2);
  const double sx = sgn(dx);
  F[0][0] = X / r, F[1][0] = Y / r, F[2][0] = Z / r;
  F[0][1] = sx * (-Y / rho), F[1][1] = sx * (X / rho), F[2][1] = Dual{0, 0};
  const Dual rr = r * rho;
  F[0][2] = -(X * Z) / rr, F[1][2] = -(Y * Z) / rr, F[2][2] = rho2 / rr;
}

}  // namespace

void ROTAT(const double XYZPAIR[6], int posI, int posJ, int k, double R, double DEL1, int mode) {
  (void)R;
  (void)DEL1;
  double d[3];
  for (int m = 0; m < 3; ++m) d[m] = XYZPAIR[3 * (posI - 1) + m] - XYZPAIR[3 * (posJ - 1) + m];
  Dual F[3][3];
  pairFrameWithSlope(d, k, F);
  for (int m = 1; m <= 3; ++m)
    for (int c = 1; c <= 3; ++c) {
      ROTMAT.FRAME(m, c) = F[m - 1][c - 1].v;
      if (mode == 2) DRVTMP.DFRAME(m, c) = F[m - 1][c - 1].d;
    }
}

// ---------------------------------------------------------------------------------------------
// Molecular-frame integral derivatives

namespace {

// The local integral (ab|cd) from the 22 unique ones, local orbitals 0 s, 1 sigma, 2 pi1,
// 3 pi2; zero where the pair's cylindrical symmetry makes it so.
int localIndex(int a, int b, int c, int d) {
  // classify a one-centre product: 0 ss, 1 s-sigma, 2 sigma-sigma, 3 pi-pi (same pi),
  // 4 s-pi, 5 sigma-pi, 6 pi1-pi2; pi tells which pi for 3, 4, 5
  auto kind = [](int p, int q, int& pi) {
    if (p < q) std::swap(p, q);
    pi = 0;
    if (p == 0) return 0;
    if (p == 1) return q == 0 ? 1 : 2;
    if (q == p) return pi = p, 3;
    if (q == 0) return pi = p, 4;
    if (q == 1) return pi = p, 5;
    return 6;
  };
  int pa, pb;
  const int ka = kind(a, b, pa), kb = kind(c, d, pb);
  if (ka <= 3 && kb <= 3) {
    static const int table[4][4] = {{1, 5, 11, 12}, {2, 6, 13, 14}, {3, 8, 16, 18}, {4, 9, 17, 19}};
    if (ka == 3 && kb == 3 && pa != pb) return 21;
    return table[ka][kb];
  }
  if ((ka == 4 || ka == 5) && (kb == 4 || kb == 5)) {
    if (pa != pb) return 0;
    if (ka == 4) return kb == 4 ? 7 : 15;
    return kb == 4 ? 10 : 20;
  }
  if (ka == 6 && kb == 6) return 22;
  return 0;
}

}  // namespace

void molecularIntegralSlopes(const double RI[22], const double DG[22], bool manyI, bool manyJ,
                             const double FRAME[9], const double DFRAME[9], double* DW) {
  // T(mol, local): s on s; p_m on sigma, pi1, pi2 by the frame's columns
  Dual T[4][4];
  T[0][0] = Dual{1, 0};
  for (int m = 0; m < 3; ++m)
    for (int c = 0; c < 3; ++c) T[1 + m][1 + c] = Dual{FRAME[m + 3 * c], DFRAME[m + 3 * c]};
  Dual L[4][4][4][4];
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 4; ++d) {
          const int k = localIndex(a, b, c, d);
          L[a][b][c][d] = k ? Dual{RI[k - 1], DG[k - 1]} : Dual{};
        }
  const int ni = manyI ? 4 : 1, nj = manyJ ? 4 : 1;
  // four successive one-index transformations, the last index first
  Dual W1[4][4][4][4] = {}, W2[4][4][4][4] = {};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        for (int l = 0; l < nj; ++l) {
          Dual s;
          for (int d = 0; d < 4; ++d) s = s + T[l][d] * L[a][b][c][d];
          W1[a][b][c][l] = s;
        }
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int kk = 0; kk < nj; ++kk)
        for (int l = 0; l < nj; ++l) {
          Dual s;
          for (int c = 0; c < 4; ++c) s = s + T[kk][c] * W1[a][b][c][l];
          W2[a][b][kk][l] = s;
        }
  for (int a = 0; a < 4; ++a)
    for (int j = 0; j < ni; ++j)
      for (int kk = 0; kk < nj; ++kk)
        for (int l = 0; l < nj; ++l) {
          Dual s;
          for (int b = 0; b < 4; ++b) s = s + T[j][b] * W2[a][b][kk][l];
          W1[a][j][kk][l] = s;
        }
  const int nb = manyJ ? 10 : 1;
  for (int i = 0; i < ni; ++i)
    for (int j = 0; j <= i; ++j)
      for (int kk = 0; kk < nj; ++kk)
        for (int l = 0; l <= kk; ++l) {
          Dual s;
          for (int a = 0; a < 4; ++a) s = s + T[i][a] * W1[a][j][kk][l];
          DW[(pairNumber(i + 1, j + 1) - 1) * nb + pairNumber(kk + 1, l + 1) - 1] = s.d;
        }
}

void DELMOL(const double XYZPAIR[6], int posI, int posJ, int ni, int nj, int firstI, int lastI, int firstJ,
            int lastJ, int k, double R, double DEL1, int& pos) {
  (void)XYZPAIR, (void)posI, (void)posJ, (void)ni, (void)nj, (void)k, (void)R, (void)DEL1;
  const bool manyI = lastI > firstI, manyJ = lastJ > firstJ;
  molecularIntegralSlopes(DERCON.RI.raw(), DRVTMP.DG.raw(), manyI, manyJ, ROTMAT.FRAME.raw(),
                          DRVTMP.DFRAME.raw(), DRVTMP.DW.raw());
  pos = (manyI ? 10 : 1) * (manyJ ? 10 : 1);
}

// ---------------------------------------------------------------------------------------------
// Core-core derivative

namespace {

CoreAtom coreAtomOf(int e) {
  const auto& cc = CORECORE;
  CoreAtom a{};
  a.code = e;
  a.Z = ELEMTAB.ELCORE(e);
  a.hasOrbitals = ELEMTAB.ELNORB(e) > 0;
  a.ALP = cc.ALP(e);
  for (int t = 1; t <= 10; ++t) {
    a.K[t - 1] = cc.GAUSS1(e, t);
    a.L[t - 1] = cc.GAUSS2(e, t);
    a.M[t - 1] = cc.GAUSS3(e, t);
  }
  return a;
}

}  // namespace

double coreCoreSlopeNDDO(bool gaussians, const CoreAtom& I, const CoreAtom& J, double R, double del1, double G,
                         double DG1) {
  if (R < 1.0 && (!I.hasOrbitals || !J.hasOrbitals)) return 0.0;
  const double zz = I.Z * J.Z, azz = std::fabs(zz);
  const double ei = std::exp(-I.ALP * R), ej = std::exp(-J.ALP * R);
  double e;
  const int lo = std::min(I.code, J.code), hi = std::max(I.code, J.code);
  if (lo == 1 && (hi == 7 || hi == 8)) {
    // N-H and O-H: S = 1 + R exp(-alpha_X R) + exp(-alpha_H R)
    const CoreAtom& X = I.code == 1 ? J : I;
    const CoreAtom& H = I.code == 1 ? I : J;
    const double eX = std::exp(-X.ALP * R), eH = std::exp(-H.ALP * R);
    const double S = 1 + R * eX + eH;
    const double dS = eX - X.ALP * R * eX - H.ALP * eH;
    e = zz * (S * DG1 + del1 / R * G * dS);
  } else {
    e = DG1 * zz + (ei + ej) * DG1 * azz - del1 / R * (I.ALP * ei + J.ALP * ej) * G * azz;
  }
  if (gaussians) {
    double sum = 0;
    for (const CoreAtom* X : {&I, &J})
      for (int t = 0; t < 10; ++t) {
        const double K = X->K[t], L = X->L[t], M = X->M[t];
        if (K == 0.0) continue;
        sum += K * (1 / (R * R) + 2 * L * (R - M) / R) * std::exp(std::max(-L * (R - M) * (R - M), -30.0));
      }
    e -= zz / R * del1 * sum;
  }
  return e;
}

double coreCoreSlopeMINDO3(const CoreAtom& I, const CoreAtom& J, double gssI, double gssJ, double pairAlpha,
                           double R, double del1) {
  if (R < 1.0 && (!I.hasOrbitals || !J.hasOrbitals)) return 0.0;
  const double zz = I.Z * J.Z;
  const double B = std::pow(7.1995 / gssI + 7.1995 / gssJ, 2);
  const double gamma = 14.399 / std::sqrt(R * R + B);
  const double dgamma = -14.399 * del1 * std::pow(R * R + B, -1.5);
  const double dcoul = -14.399 * del1 / (R * R * R);  // of 14.399 / R
  const double dR = del1 / R;
  const int hi = std::max(I.code, J.code), lo = std::min(I.code, J.code);
  const int p = hi * (hi - 1) / 2 + lo;
  if (p < 154) {
    double f, df;
    if (p == 22 || p == 29) {
      f = pairAlpha * std::exp(-R);
      df = -f * dR;
    } else {
      f = std::exp(-pairAlpha * R);
      df = -pairAlpha * f * dR;
    }
    return zz * (dgamma + (dcoul - dgamma) * f + (14.399 / R - gamma) * df);
  }
  const double ai = I.hasOrbitals ? 100.0 : I.ALP, aj = J.hasOrbitals ? 100.0 : J.ALP;
  const double ei = std::exp(-std::min(ai * R, 20.0)), ej = std::exp(-std::min(aj * R, 20.0));
  return zz * dgamma + std::fabs(zz) * ((dcoul - dgamma) * (ei + ej) - (14.399 / R - gamma) * (ai * ei + aj * ej) * dR);
}

// ---------------------------------------------------------------------------------------------

namespace {

void readPairRecord() {
  RecordReader rec;
  if (rec.readFrom(2, "pair integrals") != ReadResult::Ok)
    runtimeError("The scratch file of pair integrals ended before the pairs of the derivatives");
  rec.get(DERCON.RI.raw(), 22);
  rec.finish();
}

double squaredDistance(const double XYZPAIR[6]) {
  double r2 = 0;
  for (int m = 0; m < 3; ++m) r2 += (XYZPAIR[3 + m] - XYZPAIR[m]) * (XYZPAIR[3 + m] - XYZPAIR[m]);
  return r2;
}

}  // namespace

void skipPairRecord(const double XYZPAIR[6]) {
  if (METHPEP.METHIDX == 4 || squaredDistance(XYZPAIR) < kCoincident) return;
  readPairRecord();
}

void ANALYT(const double* PT, const double* PA, const double* PB, const double XYZPAIR[6], const int NATPAIR[2],
            int FIRSTJ, int LASTJ, int FIRSTI, int LASTI, double EG[3]) {
  if (newJob(job.calcno)) {
    job.gaussians = hasKey(KEYLINE, "AM1") || hasKey(KEYLINE, "PM3");
    job.mindo = hasKey(KEYLINE, "MINDO");
  }
  const int nj = LASTJ - FIRSTJ + 1, ni = LASTI - FIRSTI + 1;
  const int ej = NATPAIR[0], ei = NATPAIR[1];
  const double* xj = XYZPAIR;
  const double* xi = XYZPAIR + 3;
  EG[0] = EG[1] = EG[2] = 0.0;
  const double r2 = squaredDistance(XYZPAIR);
  // Coincident atoms contribute nothing to the energy, and the integral build wrote no record
  // for them: reading one here would shift every later pair onto the wrong record.
  if (r2 < kCoincident) return;
  if (!job.mindo) readPairRecord();
  // The case table, frame and integral products are built for s and p orbitals only; the
  // gradient driver refuses d orbitals under this route before any pair is taken.
  if (ni > 4 || nj > 4) runtimeError("Analytical pair derivatives of d orbitals are not available");
  const double R = std::sqrt(r2), rb = R / kBohr;
  // An image beyond the periodic cut-off sees integrals and core-core energy frozen at it.
  const bool capped = SOLIDS.NTVEC > 0 && R > kPeriodicCutoff;
  const CoreAtom I = coreAtomOf(ei), J = coreAtomOf(ej);
  auto pt = [&](int p, int q) { return PT[packedIndex(std::max(p, q), std::min(p, q)) - 1]; };
  auto pa = [&](int p, int q) { return PA[packedIndex(std::max(p, q), std::min(p, q)) - 1]; };
  auto pb = [&](int p, int q) { return PB[packedIndex(std::max(p, q), std::min(p, q)) - 1]; };
  // pair orbital numbers: j's orbitals 1..nj, i's nj+1..nj+ni; orbital index 0 s, 1-3 p
  auto orbJ = [&](int b) { return 1 + b; };
  auto orbI = [&](int a) { return nj + 1 + a; };

  // resonance parameters of each orbital (s, p) of the two atoms
  double betaI[2] = {0, 0}, betaJ[2] = {0, 0};
  int m3pair = 0;
  if (job.mindo) {
    const int hi = std::max(ei, ej), lo = std::min(ei, ej);
    m3pair = hi * (hi - 1) / 2 + lo;
    if (m3pair <= 153) {
      const double f = MIN3SET.M3BETA(m3pair);
      betaI[0] = 2 * CURTWO.VALENS(ei) * f, betaI[1] = 2 * CURTWO.VALENP(ei) * f;
      betaJ[0] = 2 * CURTWO.VALENS(ej) * f, betaJ[1] = 2 * CURTWO.VALENP(ej) * f;
    }
  } else {
    betaI[0] = RESINT.BETAS(ei), betaI[1] = RESINT.BETAP(ei);
    betaJ[0] = RESINT.BETAS(ej), betaJ[1] = RESINT.BETAP(ej);
  }

  CoreAtom Ib = I, Jb = J;
  if (!job.mindo && job.gaussians && METHPEP.METHIDX == 2 && (ei == 5 || ej == 5)) {
    // Boron's first three Gaussian terms belong to its partner in this pair, as in the energy;
    // the shared tables hold those of whichever boron pair the integral build saw last.
    CoreAtom& X = ei == 5 ? Ib : Jb;
    boronPartnerTerms(ei == 5 ? ej : ei, X.K, X.L, X.M);
    if (ei == 5 && ej == 5) boronPartnerTerms(5, Jb.K, Jb.L, Jb.M);
  }

  double eds[3] = {0, 0, 0}, edx[3] = {0, 0, 0}, ecore[3] = {0, 0, 0};
  for (int k = 1; k <= 3; ++k) {
    const double del1 = xi[k - 1] - xj[k - 1];
    overlapSlopes(ei, ej, ni, nj, xi, xj, k);
    for (int a = 0; a < ni; ++a)
      for (int b = 0; b < nj; ++b)
        eds[k - 1] += (betaI[a > 0] + betaJ[b > 0]) * pt(orbI(a), orbJ(b)) * GAUSSX.DS(a * nj + b + 1);

    if (job.mindo) {
      const double B = std::pow(7.1995 / MIN3SET.M3GSS(ei) + 7.1995 / MIN3SET.M3GSS(ej), 2);
      const double D = 14.399 * del1 * std::pow(r2 + B, -1.5);
      double sj = 0, si = 0, x = 0;
      for (int c = 0; c < nj; ++c) sj += pt(orbJ(c), orbJ(c));
      for (int a = 0; a < ni; ++a) si += pt(orbI(a), orbI(a));
      for (int a = 0; a < ni; ++a)
        for (int c = 0; c < nj; ++c) {
          const double va = pa(orbI(a), orbJ(c)), vb = pb(orbI(a), orbJ(c));
          x += va * va + vb * vb - pt(orbI(a), orbI(a)) * pt(orbJ(c), orbJ(c));
        }
      eds[k - 1] += D * (I.Z * sj + J.Z * si);
      edx[k - 1] += D * x;
      ecore[k - 1] = coreCoreSlopeMINDO3(I, J, MIN3SET.M3GSS(ei), MIN3SET.M3GSS(ej),
                                         m3pair <= 153 ? MIN3SET.M3ALPHA(m3pair) : 0.0, R, del1);
      continue;
    }

    auto& dg = DRVTMP.DG;
    dg.fill(0.0);
    if (!capped) DELRI(dg.raw(), ei, ej, rb, del1);
    if (ni > 0 && nj > 0) {
      if (!(ei == 1 && ej == 1)) ROTAT(XYZPAIR, 2, 1, k, R, del1, 2);
      int npos = 0;
      DELMOL(XYZPAIR, 2, 1, ei, ej, orbI(0), orbI(ni - 1), orbJ(0), orbJ(nj - 1), k, R, del1, npos);
      const auto& dw = DRVTMP.DW;
      const int nbJ = nj > 1 ? 10 : 1;
      auto DW = [&](int ab, int cd) { return dw((ab - 1) * nbJ + cd); };
      // electron-core attraction
      for (int c = 0; c < nj; ++c)
        for (int d = 0; d <= c; ++d)
          eds[k - 1] -= I.Z * pt(orbJ(c), orbJ(d)) * (c == d ? 1 : 2) * DW(1, pairNumber(c + 1, d + 1));
      for (int a = 0; a < ni; ++a)
        for (int b = 0; b <= a; ++b)
          eds[k - 1] -= J.Z * pt(orbI(a), orbI(b)) * (a == b ? 1 : 2) * DW(pairNumber(a + 1, b + 1), 1);
      // electron-electron repulsion
      for (int a = 0; a < ni; ++a)
        for (int b = 0; b <= a; ++b)
          for (int c = 0; c < nj; ++c)
            for (int d = 0; d <= c; ++d) {
              const int A = orbI(a), Bo = orbI(b), C = orbJ(c), Dd = orbJ(d);
              const double f = (a == b ? 1 : 2) * (c == d ? 1 : 2);
              const double ex = pa(A, C) * pa(Bo, Dd) + pa(A, Dd) * pa(Bo, C) + pb(A, C) * pb(Bo, Dd) +
                                pb(A, Dd) * pb(Bo, C);
              edx[k - 1] += f * DW(pairNumber(a + 1, b + 1), pairNumber(c + 1, d + 1)) *
                            (pt(A, Bo) * pt(C, Dd) - 0.5 * ex);
            }
    }
    if (!capped) ecore[k - 1] = coreCoreSlopeNDDO(job.gaussians, Ib, Jb, R, del1, DERCON.RI(1), dg(1));
  }
  for (int k = 0; k < 3; ++k) EG[k] = -kEvToKcal * (edx[k] + eds[k] + ecore[k]);
}

}  // namespace quelt
