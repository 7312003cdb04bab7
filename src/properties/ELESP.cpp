// ELESP - the molecular electrostatic potential at every sampling point. The SCF wavefunction,
// whose orbitals are orthogonal, is carried to a basis of contracted Gaussians (a three- or
// six-Gaussian fit to each atom's Slater valence orbitals) by S^-1/2; the electrons' potential
// is the density-weighted sum of nuclear-attraction integrals with a unit charge at the point,
// and the cores are point charges. Also adds each point's share to the right-hand side of the
// charge fit, and under POTWRT writes the potentials to FOR021.
// Reads  KEYLINE, MOLSPEC, ZETAS, ELEMTAB, EIGVEC, ESPGEO, ESPWORK.PTXYZ
// Writes ESPINIT, GAUSSTB (and GAUSSX through SETUPG), ESPWORK.PTACC, PTPOT, ESPFW.FITB, ESP.DUMP,
//        FOR021
//
// The functions of an atom follow its orbitals: none for an atom without orbitals (its core
// still counts), an s function for one orbital, s and p for four. An atom with any other count
// is refused: its orbitals have no Gaussian counterparts here, and matching coefficients by
// atomic number would read the wrong ones.
#include <cmath>
#include <cstddef>
#include <vector>

#include "control/control.h"
#include "control/paramdata.h"
#include "electronic/electronic.h"
#include "properties/esp.h"
#include "properties/properties.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

namespace esp {
EspState state;
const StateReset stateReset("ELESP", Lifetime::Run, [] { state = EspState{}; });
}  // namespace esp

namespace {

using esp::kBohr;
using esp::kPi;

// Principal shell of the expansion of an atom with valence p functions, by atomic number.
int shellOf(int z) {
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  if (z <= 54) return 5;
  return 2;
}

void fillTables() {
  auto& t = ESPINIT;
  for (int M = -1; M <= 10; ++M) {
    double d = 1.0;
    for (int k = 1; k <= (M + 1) / 2; ++k) d *= 2 * k - 1;
    t.DFACT(M + 2) = M < 2 ? 1.0 : d;
  }
  double f = 1.0;
  for (int j = 0; j <= 7; ++j) {
    if (j > 0) f *= j;
    t.RFACT(j + 1) = 1.0 / f;
  }
  for (int k = 0; k <= 820; ++k)
    for (int m = 0; m <= 8; ++m) {
      double F = 0.0;
      FSUB(m, esp::kBoysStep * k, F);
      t.BOYS(m + 1, k + 1) = F;
    }
}

void refuseAtom(int i, int norb) {
  WRITEF(6, "(/,' ESP CHARGES NEED ATOMS WITH 0, 1 OR 4 ORBITALS: ATOM',I4,' (',A2,') HAS',I2)", i,
         ELEMTAB.ELSYM(MOLSPEC.ATNUM(i)), norb);
  STOP("ESP atom with d orbitals");
}

// Stores primitive g of function f: normalised coefficient, exponent, centre, type, direction.
void putPrimitive(int f, int g, int NG, double coef, double alpha, int atom, int dir) {
  auto& t = ESPINIT;
  const int q = (f - 1) * NG + g;
  const int l = dir == 0 ? 0 : 1;
  // (2 alpha / pi)^(3/4) (4 alpha)^(l/2) / sqrt((2l-1)!!)
  const double norm = std::pow(2.0 * alpha / kPi, 0.75) * std::pow(4.0 * alpha, 0.5 * l) / std::sqrt(t.DFACT(2 * l - 1 + 2));
  t.PRCOEF(q) = coef * norm;
  t.PREXPN(q) = alpha;
  for (int k = 1; k <= 3; ++k) t.PRXYZ(k, q) = ESPGEO.ESPXYZ(k, atom) / kBohr;
  t.PRTYPE(q) = l;
  t.PRDIR(q) = dir;
  t.PRATOM(q) = atom;
}

// Overlap of two primitives p and q of ESPINIT.
double primitiveOverlap(int p, int q) {
  const auto& t = ESPINIT;
  const double a = t.PREXPN(p), b = t.PREXPN(q), s = a + b;
  double A[3], B[3], P[3], r2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    A[k] = t.PRXYZ(k + 1, p), B[k] = t.PRXYZ(k + 1, q);
    P[k] = (a * A[k] + b * B[k]) / s;
    r2 += (A[k] - B[k]) * (A[k] - B[k]);
  }
  const double pre = std::pow(kPi / s, 1.5) * std::exp(-a * b / s * r2);
  const int i = t.PRDIR(p), j = t.PRDIR(q);
  const double pa = i ? P[i - 1] - A[i - 1] : 1.0, pb = j ? P[j - 1] - B[j - 1] : 1.0;
  return pre * (pa * pb + (i != 0 && i == j ? 0.5 / s : 0.0));
}

// S^-1/2 of the packed overlap S (order n, destroyed) into R (n, n).
void inverseRoot(std::vector<double>& S, int n, std::vector<double>& R) {
  std::vector<double> e(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n) * n), w(v.size());
  RSP(S.data(), n, 1, e.data(), v.data());
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i)
      w[static_cast<std::size_t>(k) * n + i] = v[static_cast<std::size_t>(k) * n + i] / std::sqrt(e[static_cast<std::size_t>(k)]);
  R.assign(static_cast<std::size_t>(n) * n, 0.0);
  MXMT(w.data(), n, v.data(), n, R.data(), n);
}

// The density of the de-orthogonalised vectors, packed, in molecular-orbital order. Under UHF
// it is the sum of the alpha and the beta densities.
std::vector<double> carriedDensity(const std::vector<double>& root, int n) {
  const auto& mol = MOLSPEC;
  const std::size_t nn = static_cast<std::size_t>(n) * n, np = static_cast<std::size_t>(n) * (n + 1) / 2;
  std::vector<double> c(nn), p(np, 0.0);
  MULT(EIGVEC.CALPHA.raw(), root.data(), c.data(), n);
  if (!hasKey(KEYLINE, " UHF")) {
    int open = mol.NOPENHI;
    DENSIT(c.data(), n, n, mol.NCLOSED, open, mol.OCCOPEN, p.data(), 2);
    return p;
  }
  int na = mol.NELALF, nb = mol.NELBET;
  DENSIT(c.data(), n, n, 0, na, 1.0, p.data(), 2);
  std::vector<double> pb(np, 0.0);
  MULT(EIGVEC.CBETAV.raw(), root.data(), c.data(), n);
  DENSIT(c.data(), n, n, 0, nb, 1.0, pb.data(), 2);
  for (std::size_t k = 0; k < np; ++k) p[k] += pb[k];
  return p;
}

// The core charges as point charges minus the electrons' potential, and each point's share of
// the fit's right-hand side.
void totalPotential() {
  const auto& geo = ESPGEO;
  auto& work = ESPWORK;
  auto& fit = ESPFW;
  std::vector<double> r(static_cast<std::size_t>(geo.NESPAT) + 1);
  for (int k = 1; k <= geo.NESPPT; ++k) {
    double v = 0.0;
    for (int a = 1; a <= geo.NESPAT; ++a) {
      double d2 = 0.0;
      for (int c = 1; c <= 3; ++c) {
        const double d = (geo.ESPXYZ(c, a) - work.PTXYZ(c, k)) / kBohr;
        d2 += d * d;
      }
      r[static_cast<std::size_t>(a)] = std::sqrt(d2);
      v += ELEMTAB.ELCORE(geo.ESPZ(a)) / r[static_cast<std::size_t>(a)];
    }
    v -= work.PTACC(k);
    work.PTPOT(k) = v;
    for (int a = 1; a <= geo.NESPAT; ++a) fit.FITB(a) += v / r[static_cast<std::size_t>(a)];
  }
}

void writePotentials() {
  OPEN(21, GETNAM("FOR021"), FileStatus::New, FileForm::Formatted);
  WRITEF(21, "(I5)", ESPGEO.NESPPT);
  for (int k = 1; k <= ESPGEO.NESPPT; ++k)
    WRITEF(21, "(1X,4E16.7)", ESPWORK.PTPOT(k), ESPWORK.PTXYZ(1, k) / kBohr, ESPWORK.PTXYZ(2, k) / kBohr,
           ESPWORK.PTXYZ(3, k) / kBohr);
  CLOSE(21);
}

}  // namespace

namespace esp {
namespace {

// The functions of the atoms with their primitives: s functions in atom order, then the px, py
// and pz functions of the atoms with p functions.
void placeFunctions(Basis& b) {
  const auto& mol = MOLSPEC;
  const auto& geo = ESPGEO;
  std::vector<int> sAtoms, pAtoms;
  for (int i = 1; i <= geo.NESPAT; ++i) {
    const int norb = mol.ORBLST(i) - mol.ORBFST(i) + 1;
    if (norb == 0) continue;
    if (norb != 1 && norb != 4) refuseAtom(i, norb);
    sAtoms.push_back(i);
    if (norb == 4) pAtoms.push_back(i);
  }
  b.NSFUNC = static_cast<int>(sAtoms.size());
  b.NPATOM = static_cast<int>(pAtoms.size());
  b.NFUNC = b.NSFUNC + 3 * b.NPATOM;
  const int NG = b.NG;
  int f = 0;
  for (int i : sAtoms) {
    ++f;
    const int z = geo.ESPZ(i);
    // Hydrogen and helium take hydrogen's exponent and the 1s expansion.
    const int n = z < 3 ? 1 : shellOf(z);
    const double zeta = z < 3 ? ZETAS.ZS(1) : ZETAS.ZS(z);
    for (int g = 1; g <= NG; ++g)
      putPrimitive(f, g, NG, GAUSSTB.COEF(g, n, 1), GAUSSTB.EXPN(g, n, 1) * zeta * zeta, i, 0);
    b.orbital.push_back(mol.ORBFST(i));
    b.atom.push_back(i);
  }
  for (int dir = 1; dir <= 3; ++dir)
    for (int i : pAtoms) {
      ++f;
      const int z = geo.ESPZ(i), n = shellOf(z);
      const double zeta = ZETAS.ZP(z);
      for (int g = 1; g <= NG; ++g)
        putPrimitive(f, g, NG, GAUSSTB.COEF(g, n, 2), GAUSSTB.EXPN(g, n, 2) * zeta * zeta, i, dir);
      b.orbital.push_back(mol.ORBFST(i) + dir);
      b.atom.push_back(i);
    }
}

// Packed position of the pair of functions f1, f2 in molecular-orbital order.
std::size_t orbitalPair(const Basis& b, int f1, int f2) {
  const int i = b.orbital[static_cast<std::size_t>(f1 - 1)], j = b.orbital[static_cast<std::size_t>(f2 - 1)];
  return static_cast<std::size_t>(packedIndex(std::max(i, j), std::min(i, j)) - 1);
}

// The overlap of the contracted functions, packed, in molecular-orbital order.
std::vector<double> overlap(const Basis& b) {
  const int nf = b.NFUNC, NG = b.NG;
  std::vector<double> S(static_cast<std::size_t>(nf) * (nf + 1) / 2, 0.0);
  for (int f1 = 1; f1 <= nf; ++f1)
    for (int f2 = 1; f2 <= f1; ++f2) {
      double s = 0.0;
      for (int g1 = 1; g1 <= NG; ++g1)
        for (int g2 = 1; g2 <= NG; ++g2) {
          const int p = (f1 - 1) * NG + g1, q = (f2 - 1) * NG + g2;
          s += ESPINIT.PRCOEF(p) * ESPINIT.PRCOEF(q) * primitiveOverlap(p, q);
        }
      S[orbitalPair(b, f1, f2)] = s;
    }
  return S;
}

}  // namespace

void buildBasis(bool sto3g) {
  auto& b = state.basis;
  b = Basis{};
  b.NG = sto3g ? 3 : 6;
  placeFunctions(b);
  const int nf = b.NFUNC;
  state.density.assign(static_cast<std::size_t>(nf) * nf, 0.0);
  if (nf == 0) return;
  if (nf != MOLSPEC.NORBTOT) runtimeError("ESP basis does not match the orbitals");
  // The vectors carried to the contracted functions by S^-1/2, their density in the integrals'
  // order.
  std::vector<double> S = overlap(b), root;
  inverseRoot(S, nf, root);
  const std::vector<double> p = carriedDensity(root, nf);
  for (int f1 = 1; f1 <= nf; ++f1)
    for (int f2 = 1; f2 <= nf; ++f2) state.density[static_cast<std::size_t>(f2 - 1) * nf + (f1 - 1)] = p[orbitalPair(b, f1, f2)];
}

}  // namespace esp

void ELESP() {
  fillTables();
  const bool sto3g = hasKey(KEYLINE, "STO3G");
  if (sto3g) SETUP3();
  else SETUPG();
  esp::buildBasis(sto3g);
  esp::buildPairProducts();

  auto& work = ESPWORK;
  for (int k = 1; k <= ESPGEO.NESPPT; ++k) work.PTACC(k) = 0.0;
  NAICAS();
  NAICAP();
  totalPotential();
  if (hasKey(KEYLINE, "POTWRT")) writePotentials();
}

void SETUP3() {
  auto& tb = GAUSSTB;
  for (int n = 1; n <= 5; ++n)
    for (int l = 1; l <= 2; ++l)
      for (int k = 1; k <= 6; ++k) tb.COEF(k, n, l) = tb.EXPN(k, n, l) = 0.0;
  for (const Sto3gRow& r : sto3gRows())
    for (int k = 1; k <= 3; ++k) {
      tb.COEF(k, r.n, r.l) = r.coef[k - 1];
      tb.EXPN(k, r.n, r.l) = r.exponent[k - 1];
    }
}

void FSUB(int M, double T, double& F) {
  const double e = 0.5 * std::exp(-T), a = M + 0.5;
  if (T > 24.0) {
    // The asymptotic value and its correction series, if that settles within M terms.
    double f = std::sqrt(kPi / 4.0 / T);
    for (int k = 1; k <= M; ++k) f *= (k - 0.5) / T;
    double term = -e / T, sum = f;
    for (int j = 1; j <= M; ++j) {
      const double next = sum + term;
      if (next == sum) {
        F = sum;
        return;
      }
      sum = next;
      term *= (a - j) / T;
    }
  }
  // The power series: its terms grow while T exceeds a + i, so the first whole-part-of (T - a)
  // are taken without a test; the small terms are then added from the last to the first.
  std::vector<double> terms{1.0};
  double term = 1.0, sum = 1.0;
  const int grow = T - a > 0.0 ? static_cast<int>(T - a) : 0;
  for (int i = 1;; ++i) {
    term *= T / (a + i);
    terms.push_back(term);
    const double next = sum + term;
    if (i > grow && next == sum) break;
    sum = next;
  }
  double s = 0.0;
  for (auto it = terms.rbegin(); it != terms.rend(); ++it) s += *it;
  F = e / a * s;
}

}  // namespace quelt
