// REPP - the two-centre two-electron repulsion integrals over s and p orbitals of an atom pair in
// its local frame (z along the pair axis), by the multipole model: each one-centre charge
// distribution is a set of point charges, and each interaction a sum of screened Coulomb terms
// 1/sqrt(r^2 + rho). Also the electron-core attraction terms of the pair.
// Reads MPOLPAR, ELEMTAB
#include <cmath>

#include "electronic/electronic.h"
#include "electronic/multipole.h"
#include "shared/storage.h"

namespace quelt {

namespace {

// The squared distances 14..69 between the charges of two atoms with p orbitals, with the
// additive terms of the charge pairs (dipole-dipole, dipole-quadrupole, quadrupole-dipole,
// quadrupole-quadrupole), r in bohr.
void pairDistances(const MultipoleAtom& A, const MultipoleAtom& B, double r, double axx, double adq, double aqd,
                   double aqq, double d[70]) {
  const double r2 = r * r;
  const double DA = A.DD, QA = 2 * A.QQ, DB = B.DD, QB = 2 * B.QQ;
  const double qa = A.QQ, qb = B.QQ;
  auto sq = [](double x) { return x * x; };
  d[14] = r2 + axx + sq(DA - DB);
  d[15] = r2 + axx + sq(DA + DB);
  d[16] = sq(r + DA - DB) + axx;
  d[17] = sq(r - DA + DB) + axx;
  d[18] = sq(r - DA - DB) + axx;
  d[19] = sq(r + DA + DB) + axx;
  d[20] = sq(r + DA) + adq;
  d[21] = d[20] + QB * QB;
  d[22] = sq(r - DA) + adq;
  d[23] = d[22] + QB * QB;
  d[24] = sq(r - DB) + aqd;
  d[25] = d[24] + QA * QA;
  d[26] = sq(r + DB) + aqd;
  d[27] = d[26] + QA * QA;
  d[28] = sq(r + DA - QB) + adq;
  d[29] = sq(r - DA - QB) + adq;
  d[30] = sq(r + DA + QB) + adq;
  d[31] = sq(r - DA + QB) + adq;
  d[32] = sq(r + QA - DB) + aqd;
  d[33] = sq(r + QA + DB) + aqd;
  d[34] = sq(r - QA - DB) + aqd;
  d[35] = sq(r - QA + DB) + aqd;
  d[36] = r2 + aqq;
  d[37] = d[36] + sq(QA - QB);
  d[38] = d[36] + sq(QA + QB);
  d[39] = d[36] + QA * QA;
  d[40] = d[36] + QB * QB;
  d[41] = d[39] + QB * QB;
  d[42] = sq(r - QB) + aqq;
  d[43] = d[42] + QA * QA;
  d[44] = sq(r + QB) + aqq;
  d[45] = d[44] + QA * QA;
  d[46] = sq(r + QA) + aqq;
  d[47] = d[46] + QB * QB;
  d[48] = sq(r - QA) + aqq;
  d[49] = d[48] + QB * QB;
  d[50] = sq(r + QA - QB) + aqq;
  d[51] = sq(r + QA + QB) + aqq;
  d[52] = sq(r - QA - QB) + aqq;
  d[53] = sq(r - QA + QB) + aqq;
  // the off-axis quadrupole charges sit at the undoubled separations
  d[54] = sq(DA - qb) + sq(r - qb) + adq;
  d[55] = sq(DA - qb) + sq(r + qb) + adq;
  d[56] = sq(DA + qb) + sq(r - qb) + adq;
  d[57] = sq(DA + qb) + sq(r + qb) + adq;
  d[58] = sq(r + qa) + sq(qa - DB) + aqd;
  d[59] = sq(r - qa) + sq(qa - DB) + aqd;
  d[60] = sq(r + qa) + sq(qa + DB) + aqd;
  d[61] = sq(r - qa) + sq(qa + DB) + aqd;
  d[62] = sq(r + qa - qb) + sq(qa - qb) + aqq;
  d[63] = sq(r + qa - qb) + sq(qa + qb) + aqq;
  d[64] = sq(r + qa + qb) + sq(qa - qb) + aqq;
  d[65] = sq(r + qa + qb) + sq(qa + qb) + aqq;
  d[66] = sq(r - qa - qb) + sq(qa - qb) + aqq;
  d[67] = sq(r - qa - qb) + sq(qa + qb) + aqq;
  d[68] = sq(r - qa + qb) + sq(qa - qb) + aqq;
  d[69] = sq(r - qa + qb) + sq(qa + qb) + aqq;
}

}  // namespace

void reppMultipole(const MultipoleAtom& A, const MultipoleAtom& B, double R, double RI[22], double CORE[8]) {
  // The hartree and its halvings as the model was fitted with them.
  constexpr double ev = 27.21, ev1 = 13.605, ev2 = 6.8025;
  auto ri = [&](int k) -> double& { return RI[k - 1]; };
  auto core = [&](int row, int col) -> double& { return CORE[(row - 1) + 4 * (col - 1)]; };
  const double r = R / 0.529167;
  const double r2 = r * r;
  auto rho = [](double x, double y) {
    const double s = 0.5 / x + 0.5 / y;
    return s * s;
  };
  const double aee = rho(A.AM, B.AM);
  double d[70] = {}, t[70] = {};
  auto inv = [&](int k) { t[k] = 1.0 / std::sqrt(d[k]); };
  d[1] = r2 + aee;
  inv(1);
  const double EE = ev * t[1];
  ri(1) = EE;
  if (A.sp) {
    const double DA = A.DD, QA = 2 * A.QQ;
    const double ade = rho(A.AD, B.AM), aqe = rho(A.AQ, B.AM);
    d[2] = (r + DA) * (r + DA) + ade;
    d[3] = (r - DA) * (r - DA) + ade;
    d[4] = (r - QA) * (r - QA) + aqe;
    d[5] = (r + QA) * (r + QA) + aqe;
    d[6] = r2 + aqe;
    d[7] = d[6] + QA * QA;
    for (int k = 2; k <= 7; ++k) inv(k);
  }
  if (B.sp) {
    const double DB = B.DD, QB = 2 * B.QQ;
    const double aed = rho(A.AM, B.AD), aeq = rho(A.AM, B.AQ);
    d[8] = (r - DB) * (r - DB) + aed;
    d[9] = (r + DB) * (r + DB) + aed;
    d[10] = (r - QB) * (r - QB) + aeq;
    d[11] = (r + QB) * (r + QB) + aeq;
    d[12] = r2 + aeq;
    d[13] = d[12] + QB * QB;
    for (int k = 8; k <= 13; ++k) inv(k);
  }
  const double DZE = ev1 * (t[3] - t[2]);
  const double QZZE = ev2 * (t[4] + t[5]) - ev1 * t[6];
  const double QXXE = ev1 * (t[7] - t[6]);
  const double EDZ = ev1 * (t[9] - t[8]);
  const double EQZZ = ev2 * (t[10] + t[11]) - ev1 * t[12];
  const double EQXX = ev1 * (t[13] - t[12]);
  if (A.sp) {
    ri(2) = -DZE;
    ri(3) = EE + QZZE;
    ri(4) = EE + QXXE;
  }
  if (B.sp) {
    ri(5) = -EDZ;
    ri(11) = EE + EQZZ;
    ri(12) = EE + EQXX;
  }
  if (A.sp && B.sp) {
    const double axx = rho(A.AD, B.AD), adq = rho(A.AD, B.AQ), aqd = rho(A.AQ, B.AD), aqq = rho(A.AQ, B.AQ);
    pairDistances(A, B, r, axx, adq, aqd, aqq, d);
    for (int k = 14; k <= 69; ++k) inv(k);
    ppMultipoleTerms(t, EE, EDZ, DZE, EQXX, EQZZ, QXXE, QZZE, ri);
  }
  core(1, 1) = B.Z * ri(1);
  core(1, 2) = A.Z * ri(1);
  if (A.sp)
    for (int k = 2; k <= 4; ++k) core(k, 1) = B.Z * ri(k);
  if (B.sp) {
    core(2, 2) = A.Z * ri(5);
    core(3, 2) = A.Z * ri(11);
    core(4, 2) = A.Z * ri(12);
  }
}

void REPP(int ni, int nj, double rij, double RI[22], double CORE[8]) {
  const auto& mp = MPOLPAR;
  const auto& el = ELEMTAB;
  // An atom with at most two orbitals has only the monopole distribution.
  const MultipoleAtom A{el.ELNORB(ni) > 2, mp.MPDD(ni), mp.MPQQ(ni), mp.MPAM(ni), mp.MPAD(ni), mp.MPAQ(ni), el.ELCORE(ni)};
  const MultipoleAtom B{el.ELNORB(nj) > 2, mp.MPDD(nj), mp.MPQQ(nj), mp.MPAM(nj), mp.MPAD(nj), mp.MPAQ(nj), el.ELCORE(nj)};
  reppMultipole(A, B, rij, RI, CORE);
}

}  // namespace quelt
