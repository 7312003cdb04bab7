// Whole single-point evaluations (MNDO, closed shell) of straight-chain alkanes CnH2n+2 of about
// 20, 90 and 300 atoms: each timed evaluation is a new job, so the SCF starts from the diagonal
// guess every time, as a 1SCF job does. Besides the time per evaluation it reports the SCF
// iterations per evaluation, the time per iteration, and the time of one full diagonalisation of
// the converged Fock matrix, so the cost of an iteration can be read in diagonalisations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "alkane.h"
#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace {

using namespace quelt;

const char* const kListing = "quelt_compfg_bench.FOR006";

void setUpJob(int carbons) { bench::setUpAlkaneJob(carbons, kListing); }

// Iteration counts the SCF cycle reported under the ITER keyword since the listing was opened.
std::vector<int> iterationCounts() {
  flushAllUnits();
  std::ifstream in(kListing);
  std::vector<int> counts;
  const std::string key = " NO. OF ITERATIONS =";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) counts.push_back(std::stoi(line.substr(key.size())));
  return counts;
}

void BM_COMPFG_1SCF(benchmark::State& state) {
  const int carbons = static_cast<int>(state.range(0));
  setUpJob(carbons);
  const std::size_t before = iterationCounts().size();
  double heat = 0.0, grad = 0.0;
  long evaluations = 0;
  for (auto _ : state) {
    ++CALCNO;  // a new job: the SCF starts from the diagonal guess again
    COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
    benchmark::DoNotOptimize(heat);
    ++evaluations;
  }
  const auto counts = iterationCounts();
  long iterations = 0;
  for (std::size_t k = before; k < counts.size(); ++k) iterations += counts[k];
  if (counts.size() - before != static_cast<std::size_t>(evaluations) || ITCOUNT.SCFSTAT != 1) {
    state.SkipWithError("the SCF did not report one converged cycle per evaluation");
    return;
  }
  // An alkane's heat is negative and grows with the chain, about -5 kcal/mol per CH2 group.
  if (!(heat < -2.0 * carbons && heat > -8.0 * carbons - 20.0)) {
    state.SkipWithError("the heat of formation is out of the range of alkanes");
    return;
  }

  // One full diagonalisation of the converged Fock matrix, all vectors, as the SCF does it.
  const int n = MOLSPEC.NORBTOT;
  const std::size_t linear = static_cast<std::size_t>(n) * (n + 1) / 2;
  std::vector<double> f(linear), e(n), v(static_cast<std::size_t>(n) * n);
  const int repeats = n > 400 ? 5 : 20;
  double diag = 1e30;  // the best of the repeats, as the machine may be busy
  for (int r = 0; r < repeats; ++r) {
    std::copy(FOCKM.FALPHA.raw(), FOCKM.FALPHA.raw() + linear, f.begin());
    const auto t0 = std::chrono::steady_clock::now();
    HQRII(f.data(), n, n, e.data(), v.data());
    diag = std::min(diag, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }

  state.counters["atoms"] = MOLSPEC.NATREAL;
  state.counters["orbitals"] = n;
  state.counters["heat_kcal"] = heat;
  state.counters["iterations"] = static_cast<double>(iterations) / evaluations;
  state.counters["s_per_iteration"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["s_per_diag"] = diag;
}
BENCHMARK(BM_COMPFG_1SCF)->Arg(6)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
