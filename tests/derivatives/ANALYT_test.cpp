#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "derivatives/derivatives.h"
#include "derivatives_fixture.h"
#include "electronic/electronic.h"
#include "electronic/workareas.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

const char* kMethodKeys[] = {"", "ANALYT", "ANALYT AM1", "ANALYT PM3", "ANALYT MINDO/3"};

// A job of the given atoms under ANALYT with the method's parameters, element types and
// Gaussian expansions, as the energy evaluator's set-up leaves them.
void setUp(int method, const std::vector<GeoAtom>& atoms, const std::string& extra = "") {
  testing::setJob(method, atoms, true, testing::allVariables(atoms, true), std::string(kMethodKeys[method]) + extra);
  auto& pep = METHPEP;
  pep.ELTYPES.fill(0);
  pep.ELTYPIX.fill(0);
  pep.NELTYPE = 0;
  for (int i = 1; i <= MOLSPEC.NATREAL; ++i) {
    const int c = MOLSPEC.ATNUM(i);
    if (c >= 99 || pep.ELTYPIX(c) != 0) continue;
    pep.ELTYPES(++pep.NELTYPE) = c;
    pep.ELTYPIX(c) = pep.NELTYPE;
  }
  SETUPG();
}

// The method's parameters in the working areas (the areas sized on first use).
void params(int method) { testing::setJob(method, {{1, 0, 0, 0}}, true, {}); }

struct PairCase {
  int ej, ei;  // element codes of the first atom j and the second atom i
};
const PairCase kPairs[] = {{1, 1}, {6, 1}, {1, 6}, {6, 7}, {8, 1}, {1, 8}};

// Bond vectors X_i - X_j: a general one, and along each axis either way (the special frames).
const std::array<double, 3> kBonds[] = {{0.61, -0.72, 0.53}, {1.1, 0, 0}, {0, -1.05, 0}, {0, 0, 1.2}, {0, 0, -0.98},
                                        {1.0e-5, 0.7, 0.9}};

std::string label(int method, const PairCase& p, const std::array<double, 3>& d) {
  return "method " + std::to_string(method) + " pair " + std::to_string(p.ej) + "-" + std::to_string(p.ei) +
         " bond (" + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ", " + std::to_string(d[2]) + ")";
}

int orbitals(int e) { return ELEMTAB.ELNORB(e); }

// The overlap derivatives of the Gaussian expansions are the slopes of the Gaussian overlaps.
TEST(ANALYT, OverlapDerivativesMatchDifferencesOfTheGaussianOverlaps) {
  const double h = 1e-5;
  for (int method = 1; method <= 4; ++method)
    for (const PairCase& p : kPairs)
      for (const auto& d : kBonds) {
        SCOPED_TRACE(label(method, p, d));
        setUp(method, {{p.ej, 0, 0, 0}, {p.ei, d[0], d[1], d[2]}});
        const int ni = orbitals(p.ei), nj = orbitals(p.ej);
        const double xj[3] = {0.2, -0.1, 0.3};
        for (int k = 1; k <= 3; ++k) {
          double xi[3] = {xj[0] + d[0], xj[1] + d[1], xj[2] + d[2]};
          overlapSlopes(p.ei, p.ej, ni, nj, xi, xj, k);
          Block9 plus, minus;
          double R = 0;
          xi[k - 1] += h;
          GOVER(p.ei, p.ej, xi, xj, R, plus);
          xi[k - 1] -= 2 * h;
          GOVER(p.ei, p.ej, xi, xj, R, minus);
          for (int a = 0; a < ni; ++a)
            for (int b = 0; b < nj; ++b)
              EXPECT_NEAR(GAUSSX.DS(a * nj + b + 1), (plus(a + 1, b + 1) - minus(a + 1, b + 1)) / (2 * h), 2e-5)
                  << "k " << k << " orbitals " << a << "," << b;
        }
      }
}

MultipoleAtom multipole(int e) {
  return {ELEMTAB.ELNORB(e) > 2, MPOLPAR.MPDD(e), MPOLPAR.MPQQ(e), MPOLPAR.MPAM(e),
          MPOLPAR.MPAD(e), MPOLPAR.MPAQ(e), ELEMTAB.ELCORE(e)};
}

// Every one of the 22 local integrals, for s and s,p atoms either way round.
TEST(ANALYT, LocalIntegralDerivativesMatchDifferencesOfTheIntegrals) {
  const double h = 1e-5;
  for (int method = 1; method <= 3; ++method)
    for (const PairCase& p : kPairs)
      for (double R : {0.3, 0.95, 1.4, 3.2}) {
        SCOPED_TRACE("method " + std::to_string(method) + " pair " + std::to_string(p.ei) + "-" +
                     std::to_string(p.ej) + " R " + std::to_string(R));
        params(method);
        const MultipoleAtom A = multipole(p.ei), B = multipole(p.ej);
        double plus[22] = {}, minus[22] = {}, core[8], dg[22] = {};
        reppMultipole(A, B, R + h, plus, core);
        reppMultipole(A, B, R - h, minus, core);
        const double rb = R / 0.529167;
        localIntegralSlopes(A, B, rb, dg);
        for (int k = 0; k < 22; ++k)
          EXPECT_NEAR(dg[k], (plus[k] - minus[k]) / (2 * h) * 0.529167, 1e-6 * (1 + std::fabs(dg[k]))) << "RI " << k + 1;
        // along a coordinate: the chain through the distance
        double along[22];
        DELRI(along, p.ei, p.ej, rb, 0.6 * R);
        for (int k = 0; k < 22; ++k) EXPECT_NEAR(along[k], (plus[k] - minus[k]) / (2 * h) * 0.6, 1e-6 * (1 + std::fabs(along[k])));
      }
}

// The molecular-frame integrals of the integral build, moved along each axis, against the
// rotated local derivatives plus the local integrals turned with the frame derivative; the
// frames of the two differ about the bond, which must not matter.
TEST(ANALYT, MolecularIntegralDerivativesMatchDifferencesOfTheIntegralBlock) {
  const double h = 1e-3;
  for (int method = 1; method <= 3; ++method)
    for (const PairCase& p : kPairs)
      for (const auto& d : kBonds) {
        SCOPED_TRACE(label(method, p, d));
        params(method);
        const bool manyI = orbitals(p.ei) > 1, manyJ = orbitals(p.ej) > 1;
        auto block = [&](const double b[3], double W[100]) {
          const double R = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
          double RI[22] = {}, core[8], X[3], Y[3], Z[3];
          REPP(p.ei, p.ej, R, RI, core);
          pairFrame(b, R, X, Y, Z);
          return molecularBlock(RI, manyI, manyJ, X, Y, Z, W);
        };
        const double xyz[6] = {0.1, 0.2, -0.3, 0.1 + d[0], 0.2 + d[1], -0.3 + d[2]};
        const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double core[8];
        DERCON.RI.fill(0.0);
        REPP(p.ei, p.ej, R, DERCON.RI.raw(), core);
        for (int k = 1; k <= 3; ++k) {
          // four points, wide enough to leave the integral build's on-axis frame
          double W[4][100];
          int n = 0;
          const double steps[4] = {-2 * h, -h, h, 2 * h};
          for (int s = 0; s < 4; ++s) {
            double b[3] = {d[0], d[1], d[2]};
            b[k - 1] += steps[s];
            n = block(b, W[s]);
          }
          DRVTMP.DG.fill(0.0);
          DELRI(DRVTMP.DG.raw(), p.ei, p.ej, R / 0.529167, d[k - 1]);
          ROTAT(xyz, 2, 1, k, R, d[k - 1], 2);
          int pos = 0;
          DELMOL(xyz, 2, 1, p.ei, p.ej, 1, orbitals(p.ei), 1, orbitals(p.ej), k, R, d[k - 1], pos);
          ASSERT_EQ(pos, n);
          for (int m = 1; m <= n; ++m)
            EXPECT_NEAR(DRVTMP.DW(m), (W[0][m - 1] - 8 * W[1][m - 1] + 8 * W[2][m - 1] - W[3][m - 1]) / (12 * h), 2e-5)
                << "k " << k << " entry " << m;
        }
      }
}

// The frame is orthonormal with sigma along the bond, and its derivative keeps it so.
TEST(ANALYT, PairFrameIsOrthonormalAndItsDerivativeKeepsItSo) {
  params(1);
  for (const auto& d : kBonds) {
    const double xyz[6] = {0, 0, 0, d[0], d[1], d[2]};
    const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 1; k <= 3; ++k) {
      ROTAT(xyz, 2, 1, k, R, d[k - 1], 2);
      const auto& F = ROTMAT.FRAME;
      const auto& D = DRVTMP.DFRAME;
      for (int m = 1; m <= 3; ++m) EXPECT_NEAR(F(m, 1), d[m - 1] / R, 1e-4);
      for (int a = 1; a <= 3; ++a)
        for (int c = 1; c <= 3; ++c) {
          double dot = 0, ddot = 0;
          for (int m = 1; m <= 3; ++m) {
            dot += F(m, a) * F(m, c);
            ddot += D(m, a) * F(m, c) + F(m, a) * D(m, c);
          }
          EXPECT_NEAR(dot, a == c ? 1.0 : 0.0, 1e-12);
          EXPECT_NEAR(ddot, 0.0, 1e-4 / R);
        }
      // sigma moves as the unit bond vector does
      for (int m = 1; m <= 3; ++m)
        EXPECT_NEAR(D(m, 1), ((m == k ? 1.0 : 0.0) - d[m - 1] * d[k - 1] / (R * R)) / R, 1e-4);
    }
  }
}

CoreAtom coreAtom(int e) {
  CoreAtom a{};
  a.code = e;
  a.Z = ELEMTAB.ELCORE(e);
  a.hasOrbitals = ELEMTAB.ELNORB(e) > 0;
  a.ALP = CORECORE.ALP(e);
  for (int t = 1; t <= 10; ++t) {
    a.K[t - 1] = CORECORE.GAUSS1(e, t);
    a.L[t - 1] = CORECORE.GAUSS2(e, t);
    a.M[t - 1] = CORECORE.GAUSS3(e, t);
  }
  return a;
}

// Core-core repulsion along the coordinate x of atom I, which lies at R (x0) from J.
TEST(ANALYT, CoreCoreDerivativesMatchDifferencesOfTheRepulsion) {
  const double h = 1e-6;
  struct Case {
    int method, ei, ej;
    double R;
  };
  // N-H and O-H either way, below and above 1 angstrom; a point charge near and far
  const Case cases[] = {{1, 6, 1, 1.1},  {2, 6, 1, 1.1},  {3, 6, 1, 1.1},  {1, 7, 1, 0.95}, {2, 1, 8, 0.9},
                        {3, 8, 1, 1.3},  {1, 6, 7, 1.35}, {2, 6, 8, 1.2},  {3, 7, 7, 1.1},  {2, 1, 1, 0.74},
                        {3, 9, 6, 1.35}, {1, 6, 106, 2.5}, {1, 6, 106, 0.8}, {4, 6, 1, 1.1}, {4, 7, 1, 1.0},
                        {4, 1, 8, 0.96}, {4, 6, 7, 1.3}, {4, 6, 106, 1.6}, {4, 6, 106, 0.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " pair " + std::to_string(c.ei) + "-" + std::to_string(c.ej) +
                 " R " + std::to_string(c.R));
    params(c.method);
    const CoreAtom I = coreAtom(c.ei), J = coreAtom(c.ej);
    // I at (x, y0, 0) with J at the origin, so R changes with x at a slant
    const double y0 = 0.3 * c.R, x0 = std::sqrt(c.R * c.R - y0 * y0);
    auto energy = [&](double x) {
      const double R = std::sqrt(x * x + y0 * y0);
      if (c.method == 4) {
        const int hi = std::max(c.ei, c.ej), lo = std::min(c.ei, c.ej), p = hi * (hi - 1) / 2 + lo;
        const double alpha = p <= 153 ? MIN3SET.M3ALPHA(p) : 0.0;
        return coreCoreMINDO3(I, J, alpha, R, mindo3Gamma(MIN3SET.M3GSS(c.ei), MIN3SET.M3GSS(c.ej), R));
      }
      double RI[22] = {}, core[8];
      REPP(c.ei, c.ej, R, RI, core);
      return coreCoreNDDO(c.method, I, J, R, RI[0]);
    };
    const double numeric = (energy(x0 + h) - energy(x0 - h)) / (2 * h);
    double slope;
    if (c.method == 4) {
      const int hi = std::max(c.ei, c.ej), lo = std::min(c.ei, c.ej), p = hi * (hi - 1) / 2 + lo;
      slope = coreCoreSlopeMINDO3(I, J, MIN3SET.M3GSS(c.ei), MIN3SET.M3GSS(c.ej), p <= 153 ? MIN3SET.M3ALPHA(p) : 0.0,
                                  c.R, x0);
    } else {
      double RI[22] = {}, core[8], DG[22] = {};
      REPP(c.ei, c.ej, c.R, RI, core);
      DELRI(DG, c.ei, c.ej, c.R / 0.529167, x0);
      slope = coreCoreSlopeNDDO(c.method >= 2, I, J, c.R, x0, RI[0], DG[0]);
    }
    EXPECT_NEAR(slope, numeric, 1e-5 * (1 + std::fabs(numeric)));
    if (c.ej == 106 && c.R < 1.0) {
      EXPECT_EQ(slope, 0.0);
    }
  }
}

// The pair's packed density blocks, j's orbitals first, from the full matrices.
struct PairDensity {
  std::vector<double> pt, pa, pb;
};
PairDensity pairDensity(int j, int i) {
  const auto& mol = MOLSPEC;
  const int nj = mol.ORBLST(j) - mol.ORBFST(j) + 1, n = nj + mol.ORBLST(i) - mol.ORBFST(i) + 1;
  auto full = [&](int p) { return p <= nj ? mol.ORBFST(j) + p - 1 : mol.ORBFST(i) + p - nj - 1; };
  PairDensity d;
  for (int p = 1; p <= n; ++p)
    for (int r = 1; r <= p; ++r) {
      const int f = static_cast<int>(packedIndex(full(p), full(r)));
      d.pt.push_back(DENSMAT.PTOT(f));
      d.pa.push_back(DENSMAT.PALPHA(f));
      d.pb.push_back(DENSMAT.PBETA(f));
    }
  return d;
}

// The whole pair derivative against central differences of the frozen-density pair energy of
// the default route, for every method, closed and open shells, and the special frames.
TEST(ANALYT, PairDerivativesMatchDifferencesOfThePairEnergy) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const double h = 1e-3;
  for (int method = 1; method <= 4; ++method)
    for (const PairCase& p : kPairs)
      for (const auto& d : kBonds)
        for (bool uhf : {false, true}) {
          SCOPED_TRACE(label(method, p, d) + (uhf ? " UHF" : ""));
          setUp(method, {{p.ej, 0.1, -0.2, 0.3}, {p.ei, 0.1 + d[0], -0.2 + d[1], 0.3 + d[2]}}, uhf ? " UHF" : "");
          testing::setDensity(uhf);
          const auto& mol = MOLSPEC;
          const PairDensity P = pairDensity(1, 2);
          const int natpair[2] = {p.ej, p.ei};
          double xyz[6] = {0.1, -0.2, 0.3, 0.1 + d[0], -0.2 + d[1], 0.3 + d[2]};
          // four points moving atom j, wide enough to leave the integral build's on-axis frame
          double numeric[3];
          for (int k = 0; k < 3; ++k) {
            double e[4];
            const double steps[4] = {-2 * h, -h, h, 2 * h};
            for (int s = 0; s < 4; ++s) {
              double moved[6];
              for (int m = 0; m < 6; ++m) moved[m] = xyz[m];
              moved[k] += steps[s];
              DHC(P.pt.data(), P.pa.data(), P.pb.data(), moved, natpair, mol.ORBFST(1), mol.ORBMID(1), mol.ORBLST(1),
                  mol.ORBFST(2), mol.ORBMID(2), mol.ORBLST(2), mol.NORBTOT, e[s], s == 0 ? 1 : 2);
            }
            numeric[k] = (e[0] - 8 * e[1] + 8 * e[2] - e[3]) / (12 * h) * 23.061;
          }
          // the pair's record, as the integral build writes it
          if (method != 4) {
            if (!unitIsOpen(2)) OPEN(2, "", FileStatus::Scratch, FileForm::Unformatted);
            REWIND(2);
            double RI[22] = {}, core[8];
            const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            REPP(p.ei, p.ej, R, RI, core);
            RecordWriter().put(RI, 22).writeTo(2);
            REWIND(2);
          }
          double eg[3];
          ANALYT(P.pt.data(), P.pa.data(), P.pb.data(), xyz, natpair, mol.ORBFST(1), mol.ORBLST(1), mol.ORBFST(2),
                 mol.ORBLST(2), eg);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(eg[k], numeric[k], 2e-3 + 1e-5 * std::fabs(numeric[k])) << "k " << k;
        }
}

// Atoms closer than the integral build's coincidence limit have no record and no derivative;
// a record that is missing is a run-time error, not a misread.
TEST(ANALYT, CoincidentPairsReadNoRecordAndAMissingRecordIsAnError) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  setUp(1, {{6, 0, 0, 0}, {1, 0.001, 0.001, 0.001}});
  testing::setDensity(false);
  const PairDensity P = pairDensity(1, 2);
  OPEN(2, "", FileStatus::Scratch, FileForm::Unformatted);
  REWIND(2);
  const int natpair[2] = {6, 1};
  double xyz[6] = {0, 0, 0, 0.001, 0.001, 0.001}, eg[3] = {1, 1, 1};
  ANALYT(P.pt.data(), P.pa.data(), P.pb.data(), xyz, natpair, 1, 4, 5, 5, eg);
  for (double g : eg) EXPECT_EQ(g, 0.0);
  skipPairRecord(xyz);  // nothing to pass over either
  xyz[3] = 1.1;
  EXPECT_THROW(ANALYT(P.pt.data(), P.pa.data(), P.pb.data(), xyz, natpair, 1, 4, 5, 5, eg), RuntimeError);
  EXPECT_THROW(skipPairRecord(xyz), RuntimeError);
}

// Under ANALYT the Cartesian derivatives of a whole molecule follow the frozen-density heat;
// bonds along the x and y axes take the special frames (a bond along z is left to the pair
// test: the integral build's own on-axis frame is not smooth within a small step of z).
TEST(ANALYT, CartesianDerivativesMatchDifferencesOfTheFrozenHeat) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const std::vector<std::vector<GeoAtom>> molecules = {
      {{8, 0.01, -0.02, 0.03}, {1, 0.96, 0.05, -0.04}, {1, -0.25, 0.93, 0.08}},
      {{1, 0, 0, 0}, {6, 1.07, 0, 0}, {7, 2.23, 0, 0}},
      {{8, 0, 0, 0}, {1, 0, 0.97, 0}, {1, -0.94, 0, 0}},
      {{6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.04}, {1, -0.52, -0.93, 0.1}}};
  for (int method = 1; method <= 4; ++method)
    for (std::size_t m = 0; m < molecules.size(); ++m)
      for (bool uhf : {false, true}) {
        SCOPED_TRACE("method " + std::to_string(method) + " molecule " + std::to_string(m) + (uhf ? " UHF" : ""));
        setUp(method, molecules[m], uhf ? " UHF" : "");
        testing::setDensity(uhf);
        // the numerical gradient ends at the starting geometry, whose records it leaves
        const std::vector<double> numeric = testing::numericalGradient(uhf, 2e-5);
        Array2<double> xyz("test.coord", 3, SIZES.atoms), der("test.der", 3, SIZES.variables);
        GMETRY(GEOARR.GEO, xyz);
        DCART(xyz, der);
        for (int a = 1; a <= MOLSPEC.NATREAL; ++a)
          for (int k = 1; k <= 3; ++k) {
            const double want = numeric[static_cast<std::size_t>(3 * (a - 1) + k - 1)];
            EXPECT_NEAR(der(k, a), want, 2e-3 + 1e-5 * std::fabs(want)) << "atom " << a << " axis " << k;
          }
      }
}

// Atoms with d orbitals are outside the analytical route: refused before any pair is taken.
TEST(ANALYT, DOrbitalsAreRefusedByTheGradient) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  testing::setJob(1, {{24, 0, 0, 0}, {8, 1.6, 0, 0}}, true, {}, "ANALYT");
  Array2<double> xyz("test.coord", 3, SIZES.atoms), der("test.der", 3, SIZES.variables);
  GMETRY(GEOARR.GEO, xyz);
  EXPECT_THROW(DCART(xyz, der), StopRun);
  CLOSE(6);
  bool seen = false;
  for (const std::string& l : ScratchFolder::lines("FOR006"))
    seen = seen || l == " ANALYTICAL DERIVATIVES (ANALYT) CANNOT BE USED WITH D ORBITALS";
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace quelt
