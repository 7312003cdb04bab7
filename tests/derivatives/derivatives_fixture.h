// Helpers for the derivative tests: a job built by hand (parameters of a method in the working
// areas, a geometry in internal or Cartesian coordinates with dummy atoms, translation vectors,
// variables and symmetry relations, the molecule in MOLSPEC) and a frozen density; and an
// independent frozen-density heat of the whole system from the core Hamiltonian, the Fock build
// and the energy, so that a gradient can be checked against its central differences.
#pragma once
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "control/control.h"
#include "control/paramdata.h"
#include "electronic/electronic.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt::testing {

inline constexpr double kDeg = 3.14159265358979323846 / 180.0;

// One input atom: element code, the three coordinates (angstrom and degrees, or x, y, z) and the
// reference atoms (all 0 for Cartesian input).
struct GeoAtom {
  int code;
  double a, b, c;
  int na = 0, nb = 0, nc = 0;
};

// The stored parameters of a method (1 MNDO, 2 AM1, 3 PM3, 4 MINDO/3) in the working areas.
inline void loadMethod(int method) {
  METHPEP.METHIDX = method;
  for (const ElementRow& e : elementRows()) {
    ELEMTAB.ELNORB(e.code) = e.orbitals;
    ELEMTAB.ELCORE(e.code) = e.coreCharge;
  }
  for (auto* g : {&CORECORE.GAUSS1, &CORECORE.GAUSS2, &CORECORE.GAUSS3}) g->fill(0.0);
  auto rows = method == 2 ? am1SetRows() : method == 3 ? pm3SetRows() : mndoSetRows();
  for (const MethodSetRow& r : rows) {
    const int c = r.code;
    ZETAS.ZS(c) = r(kZS), ZETAS.ZP(c) = r(kZP), ZETAS.ZD(c) = r(kZD);
    MPOLPAR.MPDD(c) = r(kDD), MPOLPAR.MPQQ(c) = r(kQQ);
    MPOLPAR.MPAM(c) = r(kAM), MPOLPAR.MPAD(c) = r(kAD), MPOLPAR.MPAQ(c) = r(kAQ);
    CORECORE.ALP(c) = r(kALP);
    RESINT.BETAS(c) = r(kBETAS), RESINT.BETAP(c) = r(kBETAP), RESINT.BETAD(c) = r(kBETAD);
    ONECEN.USS(c) = r(kUSS), ONECEN.UPP(c) = r(kUPP);
  }
  if (method == 2 || method == 3)
    for (const GaussianTermRow& g : method == 2 ? am1GaussianRows() : pm3GaussianRows()) {
      CORECORE.GAUSS1(g.code, g.term) = g.multiplier;
      CORECORE.GAUSS2(g.code, g.term) = g.exponent;
      CORECORE.GAUSS3(g.code, g.term) = g.centre;
    }
  if (method == 4) {
    for (const Mindo3ElementRow& r : mindo3ElementRows()) {
      MIN3SET.M3GSS(r.code) = f32(r.M3GSS);
      if (r.code > kMindo3Elements) continue;
      ZETAS.ZS(r.code) = r.ZS, ZETAS.ZP(r.code) = r.ZP;
      ONECEN.USS(r.code) = r.USS, ONECEN.UPP(r.code) = r.UPP;
    }
    for (const Mindo3PairRow& p : mindo3PairRows()) {
      MIN3SET.M3BETA(p.position) = p.BETA;
      MIN3SET.M3ALPHA(p.position) = p.ALPHA;
    }
    for (const CurtwoStartRow& r : curtwoStartRows()) {
      CURTWO.VALENS(r.code) = r.VALENS;
      CURTWO.VALENP(r.code) = r.VALENP;
    }
  }
}

// A new job: keywords, method, geometry (internal unless `cartesian`), the variables as (atom,
// coordinate) pairs, and the real atoms in MOLSPEC; no symmetry relations, no electrons.
inline void setJob(int method, const std::vector<GeoAtom>& atoms, bool cartesian,
                   const std::vector<std::pair<int, int>>& variables, const std::string& keys = "") {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    sized = true;
  }
  ++CALCNO;
  KEYLINE = padded(" " + keys, 241);
  loadMethod(method);
  METHPEP.NPEPLK = 0;
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  for (int i = 1; i <= zm.NATALL; ++i) {
    const GeoAtom& g = atoms[static_cast<std::size_t>(i - 1)];
    zm.ATLAB(i) = g.code;
    zm.NA(i) = g.na, zm.NB(i) = g.nb, zm.NC(i) = g.nc;
    const double f = cartesian ? 1.0 : kDeg;
    GEOARR.GEO(1, i) = g.a;
    GEOARR.GEO(2, i) = g.b * f;
    GEOARR.GEO(3, i) = g.c * f;
  }
  if (cartesian) zm.NA(1) = 99;
  auto& var = OPTVAR;
  var.NVAR = static_cast<int>(variables.size());
  for (int k = 1; k <= var.NVAR; ++k) {
    var.VARLOC(1, k) = variables[static_cast<std::size_t>(k - 1)].first;
    var.VARLOC(2, k) = variables[static_cast<std::size_t>(k - 1)].second;
    var.XPARAM(k) = GEOARR.GEO(var.VARLOC(2, k), var.VARLOC(1, k));
  }
  SYMDEP.NDEP = 0;
  REACTW.BARLEN = 0.0;
  SOLIDS.NTVEC = 0;
  SOLIDS.CELLRNG.fill(0);
  XYZFLG = 0;
  PATHCT.PATHAT = 0;
  for (int k = 1; k <= 3; ++k) EFIELD(k) = 0.0;
  auto& m = MOLSPEC;
  int n = 0, orb = 0;
  for (const GeoAtom& g : atoms) {
    if (g.code == 99 || g.code == 107) continue;
    ++n;
    m.ATNUM(n) = g.code;
    const int k = ELEMTAB.ELNORB(g.code);
    m.ORBFST(n) = orb + 1;
    m.ORBLST(n) = orb + k;
    m.ORBMID(n) = k == 9 ? orb + 4 : orb + k;
    for (int o = 1; o <= k; ++o) ORBDIAG.ORBU(orb + o) = o == 1 ? ONECEN.USS(g.code) : ONECEN.UPP(g.code);
    orb += k;
  }
  m.NATREAL = n;
  m.NORBTOT = orb;
  m.NELTOT = 0;
  m.NCLOSED = m.NOPENHI = 0;
  m.NELALF = m.NELBET = 0;
  m.OCCOPEN = 0.0;
  ATPARM.ATHSUM = 0.0;
  OPTCTL.PASSFLG = 0;
  DENSMAT.PTOT.fill(0.0);
  DENSMAT.PALPHA.fill(0.0);
  DENSMAT.PBETA.fill(0.0);
  DERIVW.SCFERR.fill(0.0);
  DERIVS.AIDCOR.fill(0.0);
}

// The molecule's valence electrons, closed shells (or as many alpha as beta electrons when
// `uhf`), with what the SCF cycle reads: one-centre integrals and a starting density.
inline void setElectrons(bool uhf) {
  auto& m = MOLSPEC;
  for (const MethodSetRow& r : METHPEP.METHIDX == 2 ? am1SetRows() : METHPEP.METHIDX == 3 ? pm3SetRows() : mndoSetRows()) {
    const int c = r.code;
    CURTWO.GSS(c) = r(kGSS), CURTWO.GSP(c) = r(kGSP), CURTWO.GPP(c) = r(kGPP);
    CURTWO.GP2(c) = r(kGP2), CURTWO.HSP(c) = r(kHSP);
  }
  int electrons = 0;
  for (int a = 1; a <= m.NATREAL; ++a) {
    const int e = m.ATNUM(a), n = m.ORBLST(a) - m.ORBFST(a) + 1;
    electrons += static_cast<int>(ELEMTAB.ELCORE(e));
    for (int o = m.ORBFST(a); o <= m.ORBLST(a); ++o) ORBDIAG.ORBP0(o) = ELEMTAB.ELCORE(e) / n;
  }
  m.NELTOT = electrons;
  if (uhf) {
    m.NELALF = m.NELBET = electrons / 2;
    m.NCLOSED = m.NOPENHI = 0;
    m.OCCOPEN = 1.0;
  } else {
    m.NELALF = m.NELBET = 0;
    m.NCLOSED = m.NOPENHI = electrons / 2;
    m.OCCOPEN = 2.0;
  }
  OPTCTL = OptctlArea{};
  GRADVEC.GNORM = 0.0;
}

// Adds a symmetry relation: `function` of the reference atom sets a coordinate of `dependent`.
inline void addSymmetry(int reference, int function, int dependent) {
  auto& s = SYMDEP;
  ++s.NDEP;
  s.LOCPAR(s.NDEP) = reference;
  s.IDEPFN(s.NDEP) = function;
  s.LOCDEP(s.NDEP) = dependent;
  SYMTRY();
}

// A frozen density with the molecule's electron count spread over its orbitals and a fixed
// pattern of off-diagonal elements; the beta density differs from the alpha one when `uhf`.
inline void setDensity(bool uhf) {
  const auto& m = MOLSPEC;
  auto& d = DENSMAT;
  double electrons = 0.0;
  for (int a = 1; a <= m.NATREAL; ++a) electrons += ELEMTAB.ELCORE(m.ATNUM(a));
  MOLSPEC.NELTOT = static_cast<int>(electrons);
  for (int i = 1; i <= m.NORBTOT; ++i)
    for (int j = 1; j <= i; ++j) {
      const long k = packedIndex(i, j);
      const double pt = i == j ? electrons / m.NORBTOT : 0.35 * std::sin(1.7 * i + 2.3 * j);
      const double split = uhf ? 0.1 * std::cos(0.9 * i - 1.3 * j) : 0.0;
      d.PTOT(static_cast<int>(k)) = pt;
      d.PALPHA(static_cast<int>(k)) = 0.5 * pt + split;
      d.PBETA(static_cast<int>(k)) = 0.5 * pt - split;
    }
}

// Heat of the current geometry (kcal/mol) at the frozen density: the one-electron, two-centre
// and core-core energy of the whole system, one-centre two-electron terms left out (they do not
// depend on the geometry).
inline double frozenHeat(bool uhf) {
  const auto& m = MOLSPEC;
  static Array2<double> xyz{"test.xyz"};
  if (xyz.cols() == 0) xyz.resize(3, SIZES.atoms);
  if (SYMDEP.NDEP != 0) SYMTRY();
  GMETRY(GEOARR.GEO, xyz);
  double& ecore = CORENRG.ECORE;
  HCORE(xyz, HCOREM, TWOEL, TWOEL, TWOEL2, ecore);
  const long n = packedIndex(m.NORBTOT, m.NORBTOT);
  std::vector<double> F(static_cast<std::size_t>(n));
  auto energy = [&](const Array1<double>& P) {
    for (long k = 0; k < n; ++k) F[static_cast<std::size_t>(k)] = HCOREM.raw()[k];
    FOCK2(F.data(), DENSMAT.PTOT.raw(), P.raw(), TWOEL.raw(), TWOEL.raw(), TWOEL2.raw(), m.NATREAL, m.ORBFST.raw(),
          m.ORBMID.raw(), m.ORBLST.raw());
    return HELECT(m.NORBTOT, P.raw(), HCOREM.raw(), F.data());
  };
  const double eelec = uhf ? energy(DENSMAT.PALPHA) + energy(DENSMAT.PBETA) : 2.0 * energy(DENSMAT.PALPHA);
  return (eelec + ecore) * 23.061;
}

// Central differences of the frozen heat with respect to every variable.
inline std::vector<double> numericalGradient(bool uhf, double h = 1.0e-4) {
  const auto& var = OPTVAR;
  std::vector<double> g(static_cast<std::size_t>(var.NVAR));
  for (int k = 1; k <= var.NVAR; ++k) {
    double& x = GEOARR.GEO(var.VARLOC(2, k), var.VARLOC(1, k));
    const double x0 = x;
    x = x0 + h;
    const double plus = frozenHeat(uhf);
    x = x0 - h;
    const double minus = frozenHeat(uhf);
    x = x0;
    g[static_cast<std::size_t>(k - 1)] = (plus - minus) / (2.0 * h);
  }
  frozenHeat(uhf);
  return g;
}

// Every input atom's three coordinates as variables (atom 1 of a Z-matrix has none, atom 2 only
// its bond, atom 3 bond and angle); dummy atoms and translation vectors are skipped.
inline std::vector<std::pair<int, int>> allVariables(const std::vector<GeoAtom>& atoms, bool cartesian) {
  std::vector<std::pair<int, int>> v;
  for (int i = 1; i <= static_cast<int>(atoms.size()); ++i) {
    const int code = atoms[static_cast<std::size_t>(i - 1)].code;
    if (code == 99 || code == 107) continue;
    const int n = cartesian ? 3 : std::min(i - 1, 3);
    for (int c = 1; c <= n; ++c) v.emplace_back(i, c);
  }
  return v;
}

}  // namespace quelt::testing
