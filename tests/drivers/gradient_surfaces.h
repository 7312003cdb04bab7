// Analytic surfaces for the gradient-norm minimisers, standing in for the SCF: each gives the
// heat and its gradient in closed form, so the stationary points are known exactly.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver_testing.h"
#include "shared/stop.h"
#include "shared/units.h"

namespace quelt::testing {

// f(x, y) = (x^2 - 1)^2 + 2 (y - 0.3 x)^2: minima at (1, 0.3) and (-1, -0.3), a saddle at (0, 0).
inline double doubleWell(const double* x, double* g) {
  const double u = x[0] * x[0] - 1.0, w = x[1] - 0.3 * x[0];
  g[0] = 4.0 * x[0] * u - 1.2 * w;
  g[1] = 4.0 * w;
  return u * u + 2.0 * w * w;
}

// A surface whose evaluations are counted; `after` runs after every evaluation (a test can
// change the time budget there).
struct GradientSurface {
  std::function<double(const double*, double*)> f;
  std::function<void(int)> after;
  int calls = 0;
  void install() {
    driverEnergyForTests = [this](const double* X, bool, double& heat, bool, double* G, bool wantGrad) {
      for (int v = 1; v <= OPTVAR.NVAR; ++v) GEOARR.GEO(OPTVAR.VARLOC(2, v), OPTVAR.VARLOC(1, v)) = X[v - 1];
      std::vector<double> g(static_cast<std::size_t>(OPTVAR.NVAR));
      heat = f(X, g.data());
      if (wantGrad)
        for (int i = 0; i < OPTVAR.NVAR; ++i) G[i] = g[static_cast<std::size_t>(i)];
      ++calls;
      if (after) after(calls);
    };
  }
};

// What a driver run on a surface left: the variables, the termination code and the listing.
struct SurfaceRun {
  std::vector<double> x;
  int termcode = 0;
  std::vector<std::string> listing;
  bool stopped = false;  // the run was stopped
};

// Runs the driver on the surface from the start, with the listing in FOR006 of the current
// folder and the console captured.
inline SurfaceRun runOnSurface(GradientSurface& s, std::vector<double> start,
                               const std::function<void(double*, int&)>& driver) {
  SurfaceRun r;
  r.x = start;
  s.install();
  OPEN(6, "FOR006");
  ::testing::internal::CaptureStdout();
  int nvar = OPTVAR.NVAR;
  try {
    driver(r.x.data(), nvar);
  } catch (const StopRun&) {
    r.stopped = true;
  }
  ::testing::internal::GetCapturedStdout();
  driverEnergyForTests = nullptr;
  r.termcode = ITCOUNT.TERMCODE;
  r.listing = listingLines();
  return r;
}

}  // namespace quelt::testing
