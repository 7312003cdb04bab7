// Helpers for the driver tests: the shared areas sized once, a small molecule whose variables
// the drivers move, and an analytic energy in place of the SCF: a quadratic bowl (optionally
// with a quartic term) whose minimum and gradient are known in closed form.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "drivers/drivers.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt::testing {

// f(x) = base + sum_i k_i (x_i - m_i)^2 + coupling (x_1 - m_1)(x_2 - m_2) + quartic sum (x_i - m_i)^4
struct Bowl {
  std::vector<double> minimum;
  std::vector<double> k;
  double base = -50.0;
  double coupling = 0.0;
  double quartic = 0.0;
  int calls = 0;           // every evaluation
  int integralCalls = 0;   // evaluations with the integrals flag
  int gradientCalls = 0;   // evaluations that asked for the gradient

  double value(const double* x) const {
    double f = base;
    for (std::size_t i = 0; i < k.size(); ++i) {
      const double d = x[i] - minimum[i];
      f += k[i] * d * d + quartic * d * d * d * d;
    }
    if (k.size() >= 2) f += coupling * (x[0] - minimum[0]) * (x[1] - minimum[1]);
    return f;
  }
  void gradient(const double* x, double* g) const {
    for (std::size_t i = 0; i < k.size(); ++i) {
      const double d = x[i] - minimum[i];
      g[i] = 2.0 * k[i] * d + 4.0 * quartic * d * d * d;
    }
    if (k.size() >= 2) {
      g[0] += coupling * (x[1] - minimum[1]);
      g[1] += coupling * (x[0] - minimum[0]);
    }
  }
  // Stands in for the energy evaluator: the variables go into the geometry as they would.
  void install() {
    driverEnergyForTests = [this](const double* X, bool integrals, double& heat, bool, double* G, bool wantGrad) {
      ++calls;
      if (integrals) ++integralCalls;
      for (int v = 1; v <= OPTVAR.NVAR; ++v) GEOARR.GEO(OPTVAR.VARLOC(2, v), OPTVAR.VARLOC(1, v)) = X[v - 1];
      heat = value(X);
      if (wantGrad) {
        ++gradientCalls;
        gradient(X, G);
      }
    };
  }
  double distanceToMinimum(const double* x) const {
    double s = 0.0;
    for (std::size_t i = 0; i < k.size(); ++i) s += (x[i] - minimum[i]) * (x[i] - minimum[i]);
    return std::sqrt(s);
  }
};

// A new job with these keywords: four atoms in internal coordinates, O-O-H-H, whose six
// coordinates that have a meaning are the variables (or only the first nvar of them), an
// ample time budget and no log.
inline void newDriverJob(const std::string& keys, int nvar = 6) {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    sized = true;
  }
  ++CALCNO;
  KEYLINE = padded(keys, 241);
  JOBTEXT.JOBCOMMENT = padded(" A TEST", 81);
  JOBTEXT.JOBTITLE = padded(" OF THE DRIVERS", 81);
  ELEMTAB.ELSYM(1) = " H";
  ELEMTAB.ELSYM(8) = " O";
  auto& zm = ZMCONN;
  zm.NATALL = 4;
  const int codes[4] = {8, 8, 1, 1};
  const int refs[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}};
  for (int i = 1; i <= 4; ++i) {
    zm.ATLAB(i) = codes[i - 1];
    zm.NA(i) = refs[i - 1][0];
    zm.NB(i) = refs[i - 1][1];
    zm.NC(i) = refs[i - 1][2];
    for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = 0.0;
  }
  const int where[6][2] = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}};
  OPTVAR.NVAR = nvar;
  for (int v = 1; v <= nvar; ++v) {
    OPTVAR.VARLOC(1, v) = where[v - 1][0];
    OPTVAR.VARLOC(2, v) = where[v - 1][1];
  }
  MOLSPEC.NATREAL = 4;
  MOLSPEC.NORBTOT = 3;
  MOLSPEC.NELALF = 0;
  SYMDEP.NDEP = 0;
  PATHCT.PATHAT = 0;
  ATLABTX.LABLEN = 0;
  TIMELIM.TLEFT = 3600.0;
  TIMELIM.TDUMP = 3600.0;
  ITCOUNT.TERMCODE = 0;
  ITCOUNT.NSCF = 0;
  OPTCTL.TSTART = 0.0;
}

inline std::vector<std::string> listingLines() {
  CLOSE(6);
  return ScratchFolder::lines("FOR006");
}

inline int countLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace quelt::testing
