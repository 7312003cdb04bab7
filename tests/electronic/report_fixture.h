// Helpers for the results-report tests: a fresh working folder with the listing and the log
// open, the shared areas filled directly with a small molecule's geometry and electronic
// structure (as an energy evaluation would leave them), and line searches in the files.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "control/control.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt::testing {

inline constexpr double kRad = 3.14159265358979323846 / 180.0;

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One input atom: element code, three values (angstrom, degrees for internal angles), references.
struct Atom {
  int code;
  double a, b, c;
  int na, nb, nc;
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initialiseStorage(kSize220);
    loadInitialData();
    // A job number of its own for each test: the routines keep per-job state keyed on it.
    // Far apart, so that the job numbers a test steps through never meet the next test's.
    static int jobs = 0;
    jobs += 1000;
    CALCNO = jobs;
    OPEN(6, "FOR006");
    OPEN(11, "FOR011");
    ITCOUNT.TERMCODE = 1;
    ITCOUNT.SCFSTAT = 1;
    ITCOUNT.NSCF = 1;
    METHPEP.METHIDX = 1;
  }
  void TearDown() override { closeAllUnits(); }

  void keywords(const std::string& k) {
    KEYLINE = padded(" " + k, 241);
    JOBTEXT.JOBCOMMENT = padded("TEST MOLECULE", 81);
    JOBTEXT.JOBTITLE = padded("FILLED AREAS", 81);
  }

  // The geometry: internal coordinates, or Cartesian ones when cartesian is set (NA(1) = 99).
  void geometry(const std::vector<Atom>& atoms, bool cartesian) {
    auto& zm = ZMCONN;
    zm.NATALL = static_cast<int>(atoms.size());
    for (int i = 1; i <= zm.NATALL; ++i) {
      const Atom& t = atoms[static_cast<std::size_t>(i - 1)];
      zm.ATLAB(i) = t.code;
      zm.NA(i) = t.na, zm.NB(i) = t.nb, zm.NC(i) = t.nc;
      GEOARR.GEO(1, i) = t.a;
      GEOARR.GEO(2, i) = cartesian ? t.b : t.b * kRad;
      GEOARR.GEO(3, i) = cartesian ? t.c : t.c * kRad;
    }
    if (cartesian) zm.NA(1) = 99;
    // Every atom a real atom with its element's orbitals in order.
    auto& mol = MOLSPEC;
    mol.NATREAL = 0;
    int orbital = 0;
    for (int i = 1; i <= zm.NATALL; ++i) {
      const int z = zm.ATLAB(i);
      if (z == 99 || z == 107) continue;
      const int k = ++mol.NATREAL;
      mol.ATNUM(k) = z;
      mol.ORBFST(k) = orbital + 1;
      orbital += ELEMTAB.ELNORB(z);
      mol.ORBLST(k) = orbital;
      ISOMASS(k) = ELMASS(z);
    }
    mol.NORBTOT = orbital;
    // The job's first conversion has been made, as the job reader makes it; what it says of
    // the kind of system is left out of the listing the tests read.
    Array2<double> xyz("test.xyz", 3, SIZES.atoms);
    GMETRY(GEOARR.GEO, xyz);
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
  }

  void variables(const std::vector<std::pair<int, int>>& list) {
    OPTVAR.NVAR = static_cast<int>(list.size());
    for (int k = 1; k <= OPTVAR.NVAR; ++k) {
      OPTVAR.VARLOC(1, k) = list[static_cast<std::size_t>(k - 1)].first;
      OPTVAR.VARLOC(2, k) = list[static_cast<std::size_t>(k - 1)].second;
      OPTVAR.XPARAM(k) = GEOARR.GEO(OPTVAR.VARLOC(2, k), OPTVAR.VARLOC(1, k));
    }
  }

  // Closed-shell occupancy of RHF, or the alpha and beta counts of UHF.
  void rhf(int electrons) {
    auto& mol = MOLSPEC;
    mol.NELTOT = electrons;
    mol.NCLOSED = electrons / 2;
    mol.NOPENHI = (electrons + 1) / 2;
    mol.OCCOPEN = electrons % 2 == 1 ? 1.0 : 2.0;
    mol.NELALF = mol.NELBET = 0;
  }
  void uhf(int alpha, int beta) {
    auto& mol = MOLSPEC;
    mol.NELTOT = alpha + beta;
    mol.NELALF = alpha;
    mol.NELBET = beta;
    mol.NCLOSED = mol.NOPENHI = 0;
    mol.OCCOPEN = 1.0;
  }

  // Eigenvalues -30, -25, ... and unit eigenvectors; a density with the given diagonal and a
  // few s-p elements, PALPHA and PBETA each half of it unless set apart.
  void electronicStructure(const std::vector<double>& diagonal) {
    const int n = MOLSPEC.NORBTOT;
    for (int i = 1; i <= n; ++i) {
      EIGVEC.EALPHA(i) = -30.0 + 5.0 * (i - 1);
      EIGVEC.EBETAV(i) = -29.0 + 5.0 * (i - 1);
      for (int j = 1; j <= n; ++j) eigvec(EIGVEC.CALPHA, i, j) = eigvec(EIGVEC.CBETAV, i, j) = i == j ? 1.0 : 0.0;
    }
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        const int k = packedIndex(i, j);
        DENSMAT.PTOT(k) = i == j ? diagonal[static_cast<std::size_t>(i - 1)] : 0.01 * (i + j);
        DENSMAT.PALPHA(k) = DENSMAT.PBETA(k) = 0.5 * DENSMAT.PTOT(k);
        FOCKM.FALPHA(k) = FOCKM.FBETA(k) = HCOREM(k) = i == j ? -10.0 : -1.0;
      }
    ELENRG.EELEC = -350.123456;
    CORENRG.ECORE = 150.5;
  }

  // Water in internal coordinates: O, H at 0.96, H at 0.96 and 104.5 degrees.
  void water() {
    geometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 104.5, 0, 1, 2, 0}}, false);
    variables({{2, 1}, {3, 1}, {3, 2}});
    rhf(8);
    electronicStructure({1.9, 1.6, 1.5, 1.6, 0.7, 0.7});
  }
  // Formaldehyde in Cartesian coordinates: C, O, two H.
  void formaldehyde() {
    geometry({{6, 0, 0, 0, 0, 0, 0}, {8, 1.22, 0, 0, 0, 0, 0}, {1, -0.55, 0.94, 0, 0, 0, 0},
              {1, -0.55, -0.94, 0, 0, 0, 0}},
             true);
    variables({{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}});
    rhf(12);
    electronicStructure({1.2, 0.9, 0.9, 0.9, 1.8, 1.5, 1.6, 1.3, 0.95, 0.95});
  }

  static std::vector<std::string> lines(const std::string& name) {
    flushAllUnits();
    return ScratchFolder::lines(name);
  }
  // 1-based line number of the first line from `from` on that holds text, 0 when none.
  static int find(const std::vector<std::string>& l, const std::string& text, int from = 1) {
    for (int i = from; i <= static_cast<int>(l.size()); ++i)
      if (l[static_cast<std::size_t>(i - 1)].find(text) != std::string::npos) return i;
    return 0;
  }
  static bool has(const std::vector<std::string>& l, const std::string& text) { return find(l, text) != 0; }
  // The n lines that follow the first line holding the anchor.
  static std::vector<std::string> after(const std::vector<std::string>& l, const std::string& anchor, int n) {
    const int i = find(l, anchor);
    std::vector<std::string> r;
    if (i == 0) return r;
    for (int k = i + 1; k <= i + n && k <= static_cast<int>(l.size()); ++k) r.push_back(l[static_cast<std::size_t>(k - 1)]);
    return r;
  }
  // The line holding the anchor and the n - 1 lines after it.
  static std::vector<std::string> from(const std::vector<std::string>& l, const std::string& anchor, int n) {
    const int i = find(l, anchor);
    std::vector<std::string> r;
    if (i == 0) return r;
    for (int k = i; k < i + n && k <= static_cast<int>(l.size()); ++k) r.push_back(l[static_cast<std::size_t>(k - 1)]);
    return r;
  }

  ScratchFolder folder_;
};

}  // namespace quelt::testing
