// ENPART - the total energy split into one-centre terms per atom and two-centre terms per atom
// pair (resonance, exchange, electron-electron, electron-nuclear, nuclear-nuclear), printed one
// atom and one pair to a line with a summary. The terms themselves are shared with ENPARP and
// ENPARM.
// Reads  MOLSPEC, TWOEL, ONECEN, CURTWO, CORECORE, MIN3SET, ELEMTAB, METHPEP.METHIDX,
//        SOLIDS.NTVEC, KEYLINE    Writes  PB (a copy of PA for RHF)
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kCappedBond = 102;

// The matrices and coordinates the terms are formed from.
struct Inputs {
  const double *H, *PA, *PB, *P, *Q, *xyz;
  double p(const double* m, int i, int j) const { return i >= j ? m[packedIndex(i, j) - 1] : m[packedIndex(j, i) - 1]; }
};

// An atom as the two-centre terms see it: its orbitals, how many of them are s and p (the
// integral blocks hold those only) and its core.
struct PairAtom {
  int code, first, last, sp;  // sp: 0, 1 or 4 orbitals in the integral blocks
  double core;
  int pairs() const { return sp > 1 ? 10 : sp; }
};

PairAtom pairAtom(int a) {
  const auto& mol = MOLSPEC;
  PairAtom t{};
  t.code = mol.ATNUM(a);
  t.first = mol.ORBFST(a);
  t.last = mol.ORBLST(a);
  const int n = t.last - t.first + 1;
  t.sp = n <= 0 ? 0 : n == 1 ? 1 : std::min(n, 4);
  t.core = ELEMTAB.ELCORE(t.code);
  return t;
}

// Orbital pair ij (1-based, packed by rows over the atom's s and p orbitals) as two orbitals.
void orbitalsOf(int ij, int& i, int& j) {
  i = 1;
  while (i * (i + 1) / 2 < ij) ++i;
  j = ij - i * (i - 1) / 2;
}

// One-centre terms of atom a: the one-electron energy over the orbitals' U values and the
// two-electron energy of the s-p integrals (with the d terms the Fock matrix also carries).
void oneCentre(const Inputs& in, int a, double& eaU, double& eaE) {
  const auto& mol = MOLSPEC;
  const int z = mol.ATNUM(a), s = mol.ORBFST(a), last = mol.ORBLST(a);
  eaU = eaE = 0.0;
  if (last < s) return;
  const auto& two = CURTWO;
  auto P = [&](int i, int j) { return in.p(in.P, i, j); };
  auto PA = [&](int i, int j) { return in.p(in.PA, i, j); };
  auto PB = [&](int i, int j) { return in.p(in.PB, i, j); };
  for (int m = s; m <= last; ++m)
    eaU += P(m, m) * (m == s ? ONECEN.USS(z) : m <= s + 3 ? ONECEN.UPP(z) : ONECEN.UDD(z));
  eaE = two.GSS(z) * (0.5 * P(s, s) * P(s, s) - 0.5 * (PA(s, s) * PA(s, s) + PB(s, s) * PB(s, s)));
  if (last == s) return;
  const int pEnd = std::min(s + 3, last);
  double A1 = 0, A2 = 0, A3 = 0, A4 = 0, A5 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, B5 = 0;
  for (int p = s + 1; p <= pEnd; ++p) {
    A1 += P(p, p) * P(p, p);
    A2 += P(s, s) * P(p, p);
    A4 += P(p, s) * P(p, s);
    B1 += PA(p, p) * PA(p, p) + PB(p, p) * PB(p, p);
    B2 += PA(p, p) * PA(s, s) + PB(p, p) * PB(s, s);
    B4 += PA(p, s) * PA(p, s) + PB(p, s) * PB(p, s);
    for (int q = p + 1; q <= pEnd; ++q) {
      A3 += P(p, p) * P(q, q);
      A5 += P(q, p) * P(q, p);
      B3 += PA(p, p) * PA(q, q) + PB(p, p) * PB(q, q);
      B5 += PA(q, p) * PA(q, p) + PB(q, p) * PB(q, p);
    }
  }
  const double gpp = two.GPP(z), gp2 = two.GP2(z);
  eaE += gp2 * (A3 - B5) + two.GSP(z) * (A2 - B4) + gpp * 0.5 * (A1 - B1) + two.HSP(z) * (2 * A4 - B4 - B2) +
         (gpp - gp2) * (A5 - 0.5 * (B5 + B3));
  if (last < s + 4) return;
  // The d orbitals couple to the s, p and d populations through GSD, GPD and GDD.
  double dt = 0, pt = 0, dd = 0;
  for (int d = s + 4; d <= last; ++d) {
    dt += P(d, d);
    dd += PA(d, d) * PA(d, d) + PB(d, d) * PB(d, d);
  }
  for (int p = s + 1; p <= pEnd; ++p) pt += P(p, p);
  eaE += P(s, s) * dt * two.GSD(z) + pt * dt * two.GPD(z) + 0.5 * two.GDD(z) * (dt * dt - dd);
}

// Resonance: twice the sum of P H over the pair's orbitals; none for a capped bond.
double resonance(const Inputs& in, const PairAtom& A, const PairAtom& B) {
  if (A.code == kCappedBond || B.code == kCappedBond) return 0.0;
  double s = 0.0;
  for (int m = A.first; m <= A.last; ++m)
    for (int n = B.first; n <= B.last; ++n) s += in.p(in.P, m, n) * in.p(in.H, m, n);
  return 2.0 * s;
}

// Core-core term of the NDDO methods; the N-H and O-H pairs take R exp(-ALP R) for the N or O.
double nuclearNDDO(const PairAtom& A, const PairAtom& B, double R, double gamma, bool gaussians) {
  const auto& cc = CORECORE;
  const bool nh = A.code + B.code == 8 || A.code + B.code == 9;
  auto term = [&](int z) { return (nh && (z == 7 || z == 8) ? R : 1.0) * std::exp(-cc.ALP(z) * R); };
  const double zz = A.core * B.core;
  double e = zz * gamma * (1.0 + term(A.code) + term(B.code));
  if (!gaussians) return e;
  for (int z : {A.code, B.code})
    for (int k = 1; k <= 10; ++k) {
      const double K = cc.GAUSS1(z, k);
      if (K == 0.0) continue;
      const double d = R - cc.GAUSS3(z, k);
      e += zz * K * std::exp(-cc.GAUSS2(z, k) * d * d) / R;
    }
  return e;
}

struct PairTerms {
  double EE = 0, EN = 0, NN = 0, EXC = 0;
};

// The two-electron terms of an NDDO pair from its block of integrals w, (ij|kl) at
// w[(ij - 1) x (B's pair count) + kl - 1], A's orbital pair outer.
void electronsNDDO(const Inputs& in, const PairAtom& A, const PairAtom& B, const double* w, double gamma,
                   PairTerms& t) {
  const int nb = B.pairs();
  auto W = [&](int ij, int kl) { return w[(ij - 1) * nb + kl - 1]; };
  const int sA = A.first, sB = B.first;
  t.EN = -gamma * (in.p(in.P, sA, sA) * B.core + in.p(in.P, sB, sB) * A.core);
  for (int kl = 2; kl <= nb; ++kl) {
    int k, l;
    orbitalsOf(kl, k, l);
    t.EN -= A.core * (k == l ? 1.0 : 2.0) * in.p(in.P, sB + k - 1, sB + l - 1) * W(1, kl);
  }
  for (int ij = 2; ij <= A.pairs(); ++ij) {
    int i, j;
    orbitalsOf(ij, i, j);
    t.EN -= B.core * (i == j ? 1.0 : 2.0) * in.p(in.P, sA + i - 1, sA + j - 1) * W(ij, 1);
  }
  // The d orbitals see the other core through the pair's (ss|ss), as in the one-electron matrix.
  for (int d = sA + 4; d <= A.last; ++d) t.EN -= B.core * gamma * in.p(in.P, d, d);
  for (int d = sB + 4; d <= B.last; ++d) t.EN -= A.core * gamma * in.p(in.P, d, d);
  for (int ij = 1; ij <= A.pairs(); ++ij) {
    int i, j;
    orbitalsOf(ij, i, j);
    const int mu = sA + i - 1, nu = sA + j - 1;
    const double cij = i == j ? 1.0 : 2.0, pij = in.p(in.P, mu, nu);
    for (int kl = 1; kl <= nb; ++kl) {
      int k, l;
      orbitalsOf(kl, k, l);
      const int la = sB + k - 1, si = sB + l - 1;
      const double c = cij * (k == l ? 1.0 : 2.0) * W(ij, kl);
      t.EE += c * pij * in.p(in.P, la, si);
      t.EXC -= 0.5 * c *
               (in.p(in.PA, mu, si) * in.p(in.PA, nu, la) + in.p(in.PA, nu, si) * in.p(in.PA, mu, la) +
                in.p(in.PB, mu, si) * in.p(in.PB, nu, la) + in.p(in.PB, nu, si) * in.p(in.PB, mu, la));
    }
  }
}

// MINDO/3 core-core factor; pairs with an element beyond the pair table take the exponential of
// each atom without orbitals instead of reading past the table.
double mindoFactor(const PairAtom& A, const PairAtom& B, double R) {
  const int hi = std::max(A.code, B.code), lo = std::min(A.code, B.code);
  const int k = hi * (hi - 1) / 2 + lo;
  if (k <= kMindo3Pairs) {
    const double alpha = MIN3SET.M3ALPHA(k);
    return (k == 22 || k == 29) ? alpha * std::exp(-R) : std::exp(-alpha * R);
  }
  double f = 0.0;
  if (A.sp == 0) f += std::exp(-CORECORE.ALP(A.code) * R);
  if (B.sp == 0) f += std::exp(-CORECORE.ALP(B.code) * R);
  return f;
}

void pairMINDO(const Inputs& in, int a, int b, const PairAtom& A, const PairAtom& B, double R, PairTerms& t) {
  const double gamma = mindo3Gamma(MIN3SET.M3GSS(A.code), MIN3SET.M3GSS(B.code), R);
  const double zz = A.core * B.core;
  t.NN = zz * gamma + std::fabs((14.399 / R - gamma) * zz * mindoFactor(A, B, R));
  const double qa = in.Q[a - 1], qb = in.Q[b - 1];
  t.EN = -(qb * A.core + B.core * qa) * gamma;
  t.EE = qa * qb * gamma;
  double s = 0.0;
  for (int m = A.first; m <= A.last; ++m)
    for (int n = B.first; n <= B.last; ++n) {
      const double x = in.p(in.PA, m, n), y = in.p(in.PB, m, n);
      s += x * x + y * y;
    }
  t.EXC = -gamma * s;
}

// The NDDO pair at the running position kr of the integral list. The block holds what the
// integral code stored for the pair (nothing for an atom without orbitals, one value per pair
// under MINDO/3); missing integrals read as zero, and the (ss|ss) of an atom without orbitals
// comes from the multipole model as in the core-core repulsion.
void pairNDDO(const Inputs& in, const PairAtom& A, const PairAtom& B, double R, bool gaussians, long& kr,
              PairTerms& t) {
  const int want = A.pairs() * B.pairs();
  const int stored = METHPEP.METHIDX == 4 ? 1 : want;
  double block[100] = {};
  const double* w = block;
  if (stored > 0) {
    TWOEL.check(static_cast<int>(kr), static_cast<int>(kr + stored - 1));
    if (stored == want) w = TWOEL.raw() + (kr - 1);
    else std::copy(TWOEL.raw() + (kr - 1), TWOEL.raw() + (kr - 1) + std::min(stored, want), block);
    kr += stored;
  }
  double gamma;
  if (want > 0) {
    gamma = w[0];
    electronsNDDO(in, A, B, w, gamma, t);
  } else {
    double RI[22] = {}, CORE[8] = {};
    REPP(A.code, B.code, R, RI, CORE);
    gamma = RI[0];
  }
  t.NN = nuclearNDDO(A, B, R, gamma, gaussians);
}

void sumUp(EnergyPartition& e) {
  for (int a = 1; a <= e.n; ++a) {
    e.EONEU += e.EAU[static_cast<std::size_t>(a - 1)];
    e.EONEE += e.EAE[static_cast<std::size_t>(a - 1)];
    for (int b = 1; b < a; ++b) {
      const std::size_t k = static_cast<std::size_t>(packedIndex(a, b) - 1);
      e.SRES += e.RES[k];
      e.SEXC += e.EXC[k];
      e.SEE += e.EE[k];
      e.SEN += e.EN[k];
      e.SNN += e.NN[k];
    }
  }
  e.EONE = e.EONEU + e.EONEE;
  e.ELEC = e.SEE + e.SEN + e.SNN;
  e.ETWO = e.SRES + e.SEXC + e.ELEC;
  e.ETOT = e.EONE + e.ETWO;
}

std::string symbolOf(int a) { return ELEMTAB.ELSYM(MOLSPEC.ATNUM(a)); }

}  // namespace

void printPartitionTitle(bool mindo) {
  if (mindo) WRITEF(6, "(///,10X,'TOTAL ENERGY PARTITIONING IN MINDO/3')");
  else if (hasKey(KEYLINE, "PM3")) WRITEF(6, "(///,10X,'TOTAL ENERGY PARTITIONING IN PM3')");
  else if (hasKey(KEYLINE, "AM1")) WRITEF(6, "(///,10X,'TOTAL ENERGY PARTITIONING IN AM1')");
  else WRITEF(6, "(///,10X,'TOTAL ENERGY PARTITIONING IN MNDO')");
}

namespace {

void printPairHeader() {
  WRITEF(6, "(/,'   ATOM          J        K       E-', 'E       E-N      N-N      C        EE')");
  WRITEF(6, "('   PAIR')");
}

void printTables(const EnergyPartition& e) {
  WRITEF(6, "(/,8(10X,A,/))", "  ONE-CENTER TERMS", " ", "E-E:  ELECTRON-ELECTRON REPULSION",
         "E-N:  ELECTRON-NUCLEAR ATTRACTION");
  WRITEF(6, "(/,'   ATOM     E-E       E-N    (E-E + E-N)')");
  for (int a = 1; a <= e.n; ++a) {
    const std::size_t i = static_cast<std::size_t>(a - 1);
    WRITEF(6, "(2X,A2,I3,1X,2F10.4,F10.4)", symbolOf(a), a, e.EAE[i], e.EAU[i], e.EAE[i] + e.EAU[i]);
  }
  WRITEF(6, "(/,8(10X,A,/))", "    TWO-CENTER TERMS", " ",
         "J:   RESONANCE ENERGY          E-E: ELECTRON-ELECTRON REPULSION",
         "K:   EXCHANGE ENERGY           E-N: ELECTRON-NUCLEAR ATTRACTION",
         "                               N-N: NUCLEAR-NUCLEAR REPULSION",
         "C:   COULOMBIC INTERACTION = E-E + E-N + N-N", "EE:  TOTAL OF ELECTRONIC AND NUCLEAR ENERGIES");
  printPairHeader();
  for (int a = 1; a <= e.n; ++a) {
    for (int b = 1; b < a; ++b) {
      const long k = packedIndex(a, b) - 1;
      const std::size_t u = static_cast<std::size_t>(k);
      WRITEF(6, "(1X,A2,I3,1X,A2,I3,1X,2F9.4,F9.4,F10.4,F9.4,F8.4,F9.4)", symbolOf(a), a, symbolOf(b), b, e.RES[u],
             e.EXC[u], e.EE[u], e.EN[u], e.NN[u], e.coulomb(k), e.pairTotal(k));
    }
    if (a < 6 || a == e.n) WRITEF(6, "(A)", "");
    else printPairHeader();
  }
}

void printSummary(const EnergyPartition& e) {
  const char* dashes = "(' ','---------------------------------------')";
  WRITEF(6, "(/,/,/,'***  SUMMARY OF ENERGY PARTITION  ***')");
  WRITEF(6, dashes);
  WRITEF(6, "('     ONE-CENTER TERMS')");
  WRITEF(6, "(/,' ELECTRON-NUCLEAR  (ONE-ELECTRON) ',F17.4,' EV')", e.EONEU);
  WRITEF(6, "(' ELECTRON-ELECTRON (TWO-ELECTRON) ',F17.4,' EV')", e.EONEE);
  WRITEF(6, "(/,' TOTAL OF ONE-CENTER TERMS        ',18X,F15.4,' EV')", e.EONE);
  WRITEF(6, dashes);
  WRITEF(6, "('     TWO-CENTER TERMS')");
  WRITEF(6, "(/,' RESONANCE ENERGY',8X,F15.4,' EV')", e.SRES);
  WRITEF(6, "(' EXCHANGE ENERGY ',8X,F15.4,' EV')", e.SEXC);
  WRITEF(6, "(/,' EXCHANGE + RESONANCE ENERGY:       ',F15.4,' EV')", e.SRES + e.SEXC);
  WRITEF(6, "(/,' ELECTRON-ELECTRON REPULSION',F12.4,' EV')", e.SEE);
  WRITEF(6, "(' ELECTRON-NUCLEAR ATTRACTION',F12.4,' EV')", e.SEN);
  WRITEF(6, "(' NUCLEAR-NUCLEAR REPULSION  ',F12.4,' EV')", e.SNN);
  WRITEF(6, "(/,' TOTAL ELECTROSTATIC INTERACTION    ',F15.4,' EV',/)", e.ELEC);
  WRITEF(6, "(' GRAND TOTAL OF TWO-CENTER TERMS   ',17X,F15.4,' EV')", e.ETWO);
  WRITEF(6, dashes);
  WRITEF(6, "(' ETOT (EONE + ETWO)   ',30X,F15.4,' EV',/,/)", e.ETOT);
}

}  // namespace

bool startPartition(int UHF, const char* mindoKey, const double* H, const double* PA, double* PB, const double* P,
                    const double* Q, const double* CARTXYZ, EnergyPartition& e, bool& mindo) {
  // The pair terms are those of distinct atoms of one molecule; a solid's self-image pairs and
  // its integral list of both kinds have no place in them.
  if (SOLIDS.NTVEC != 0) {
    WRITEF(6, "(/,A)", " ENERGY PARTITIONING IS NOT AVAILABLE FOR A SYSTEM WITH TRANSLATION VECTORS");
    return false;
  }
  const long l = static_cast<long>(MOLSPEC.NORBTOT) * (MOLSPEC.NORBTOT + 1) / 2;
  if (UHF == 0) std::copy(PA, PA + l, PB);
  mindo = hasKey(KEYLINE, mindoKey);
  const bool gaussians = hasKey(KEYLINE, "AM1") || hasKey(KEYLINE, "PM3");
  e = partitionEnergyTerms(mindo, gaussians, H, PA, PB, P, Q, CARTXYZ);
  return true;
}

EnergyPartition partitionEnergyTerms(bool mindo, bool gaussians, const double* H, const double* PA,
                                     const double* PB, const double* P, const double* Q, const double* CARTXYZ) {
  const Inputs in{H, PA, PB, P, Q, CARTXYZ};
  EnergyPartition e;
  const int n = e.n = MOLSPEC.NATREAL;
  const std::size_t pairs = static_cast<std::size_t>(n) * (n + 1) / 2;
  e.EAU.assign(static_cast<std::size_t>(n), 0.0);
  e.EAE.assign(static_cast<std::size_t>(n), 0.0);
  for (auto* v : {&e.RES, &e.EXC, &e.EE, &e.EN, &e.NN, &e.DIST}) v->assign(pairs, 0.0);
  for (int a = 1; a <= n; ++a) oneCentre(in, a, e.EAU[static_cast<std::size_t>(a - 1)], e.EAE[static_cast<std::size_t>(a - 1)]);
  long kr = 1;
  for (int a = 2; a <= n; ++a) {
    const PairAtom A = pairAtom(a);
    for (int b = 1; b < a; ++b) {
      const PairAtom B = pairAtom(b);
      const double* xa = CARTXYZ + 3 * (a - 1);
      const double* xb = CARTXYZ + 3 * (b - 1);
      const double R = std::sqrt((xa[0] - xb[0]) * (xa[0] - xb[0]) + (xa[1] - xb[1]) * (xa[1] - xb[1]) +
                                 (xa[2] - xb[2]) * (xa[2] - xb[2]));
      PairTerms t;
      if (mindo) pairMINDO(in, a, b, A, B, R, t);
      else pairNDDO(in, A, B, R, gaussians, kr, t);
      const std::size_t k = static_cast<std::size_t>(packedIndex(a, b) - 1);
      e.RES[k] = resonance(in, A, B);
      e.EXC[k] = t.EXC;
      e.EE[k] = t.EE;
      e.EN[k] = t.EN;
      e.NN[k] = t.NN;
      e.DIST[k] = R;
    }
  }
  sumUp(e);
  return e;
}

void ENPART(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ) {
  EnergyPartition e;
  bool mindo;
  if (!startPartition(UHF, "MINDO", H, PA, PB, P, Q, CARTXYZ, e, mindo)) return;
  printPartitionTitle(mindo);
  WRITEF(6, "(/10X,'ALL ENERGIES ARE IN ELECTRON VOLTS')");
  printTables(e);
  printSummary(e);
}

}  // namespace quelt
