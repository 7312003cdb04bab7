// The cost of a trajectory step beside the cost of one SCF with gradient, for hexane (20 atoms,
// MNDO): one DRC step is one energy and gradient plus the integrator and the reporter, so its
// time should stay close to that of the evaluation alone.
//  - BM_SCF_GRADIENT_NEWJOB: one SCF with gradient as a new job (diagonal guess), the cost of a
//    single-point gradient;
//  - BM_SCF_GRADIENT_MOVED: one SCF with gradient at a geometry moved as far as a DRC step moves
//    it, starting from the previous density, as every step of a trajectory does;
//  - BM_DRC_300: a whole undamped DRC of 300 steps from the unrelaxed chain; the time is per step.
// Each checks its result: the heat is an alkane's, the trajectory keeps its total energy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "alkane.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace {

using namespace quelt;

const char* const kListing = "quelt_drc_bench.FOR006";
constexpr int kCarbons = 6;
constexpr int kSteps = 300;

void setUpJob(const char* keys) {
  bench::setUpAlkaneJob(kCarbons, kListing);
  resetJobState();
  KEYLINE = padded(keys, 241);
  JOBTEXT.JOBCOMMENT = padded(" HEXANE", 81);
  JOBTEXT.JOBTITLE = padded(" TRAJECTORY BENCHMARK", 81);
  for (int i = 1; i <= MOLSPEC.NATREAL; ++i) ISOMASS(i) = ELMASS(MOLSPEC.ATNUM(i));
  TIMELIM.TLEFT = 1.0e6;
  // The Cartesian coordinates as the variables, as the trajectory driver makes them.
  OPTVAR.NVAR = 3 * MOLSPEC.NATREAL;
  for (int i = 1; i <= MOLSPEC.NATREAL; ++i)
    for (int m = 1; m <= 3; ++m) {
      const int v = 3 * (i - 1) + m;
      OPTVAR.VARLOC(1, v) = i;
      OPTVAR.VARLOC(2, v) = m;
      OPTVAR.XPARAM(v) = GEOARR.GEO(m, i);
    }
}

bool alkaneHeat(double heat) { return heat < -2.0 * kCarbons && heat > -8.0 * kCarbons - 20.0; }

void BM_SCF_GRADIENT_NEWJOB(benchmark::State& state) {
  setUpJob(" 1SCF GRAD");
  double heat = 0.0;
  for (auto _ : state) {
    ++CALCNO;  // a new job: the SCF starts from the diagonal guess
    COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, GRADVEC.GRAD.raw(), true);
    benchmark::DoNotOptimize(heat);
  }
  if (!alkaneHeat(heat) || ITCOUNT.SCFSTAT != 1) state.SkipWithError("not an alkane's converged heat");
}

void BM_SCF_GRADIENT_MOVED(benchmark::State& state) {
  setUpJob(" 1SCF GRAD");
  double heat = 0.0;
  const int n = OPTVAR.NVAR;
  std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + n);
  COMPFG(x.data(), true, heat, true, GRADVEC.GRAD.raw(), true);
  long k = 0;
  for (auto _ : state) {
    // 0.001 angstrom back and forth on every coordinate, about a DRC step of a warm molecule
    const double d = (++k % 2 == 0 ? 1.0 : -1.0) * 0.001;
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] += (i % 3 == 0 ? d : -d);
    COMPFG(x.data(), true, heat, true, GRADVEC.GRAD.raw(), true);
    benchmark::DoNotOptimize(heat);
  }
  if (!alkaneHeat(heat) || ITCOUNT.SCFSTAT != 1) state.SkipWithError("not an alkane's converged heat");
}

// The largest |ERROR| of the report lines written since the listing had `from` lines; `points`
// counts those report lines.
double worstError(std::size_t from, std::size_t& lines, long& points) {
  flushAllUnits();
  std::ifstream in(kListing);
  double worst = 0.0;
  lines = 0;
  points = 0;
  for (std::string l; std::getline(in, l);) {
    if (++lines <= from) continue;
    const std::size_t p = l.find('%');
    if (p == std::string::npos || p < 60 || l.find("REF%") != std::string::npos) continue;
    worst = std::max(worst, std::fabs(std::stod(l.substr(p - 19, 10))));
    ++points;
  }
  return worst;
}

void BM_DRC_300(benchmark::State& state) {
  setUpJob(" DRC");  // the listing is open from here on
  std::size_t lines = 0;
  long points = 0;
  worstError(0, lines, points);
  int calls = 0;
  // The evaluator itself; only the time budget is emptied at the last step.
  driverEnergyForTests = [&calls](const double* X, bool integrals, double& heat, bool full, double* G, bool grad) {
    if (++calls == kSteps) TIMELIM.TLEFT = -1.0;
    COMPFG(X, integrals, heat, full, G, grad);
  };
  for (auto _ : state) {
    state.PauseTiming();
    setUpJob(" DRC");
    OPTVAR.NVAR = 0;  // no coordinate of the job is watched for turning points
    calls = 0;
    state.ResumeTiming();
    DRC(nullptr, nullptr);
  }
  driverEnergyForTests = nullptr;
  std::remove("FOR009");
  std::remove("FOR010");
  std::size_t after = 0;
  const double worst = worstError(lines, after, points);
  if (calls != kSteps || points != static_cast<long>(state.iterations()) * (kSteps - 2) || worst > 0.1)
    state.SkipWithError("the trajectory did not report its steps or did not keep its energy");
  state.counters["steps"] = kSteps;
  state.counters["points"] = static_cast<double>(points);
  state.counters["worst_error"] = worst;
}

}  // namespace

BENCHMARK(BM_SCF_GRADIENT_NEWJOB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCF_GRADIENT_MOVED)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DRC_300)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closeAllUnits();
  std::remove(kListing);
  return 0;
}
