// The orbital and energy analyses of the results report on the converged MNDO single point of
// a straight-chain alkane (20, 92 and 302 atoms), beside the SCF they follow: the bond-frame
// density (DENROT), the energy partitioning (ENPART), and the localisation (LOCAL: its sweeps
// alone, with their count and the time per sweep, and the whole routine with its listing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "alkane.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/storage.h"

namespace {

using namespace quelt;

const char* const kListing = "quelt_properties_bench.FOR006";

// A converged SCF of the alkane in the shared areas; returns its time in seconds.
double convergedJob(int carbons) {
  bench::setUpAlkaneJob(carbons, kListing);
  double heat = 0.0, grad = 0.0;
  const auto t0 = std::chrono::steady_clock::now();
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Inputs {
  std::vector<double> q, xyz;
};
Inputs partitionInputs() {
  const auto& mol = MOLSPEC;
  Inputs in;
  in.q.assign(static_cast<std::size_t>(mol.NATREAL), 0.0);
  for (int a = 1; a <= mol.NATREAL; ++a)
    for (int k = mol.ORBFST(a); k <= mol.ORBLST(a); ++k) in.q[static_cast<std::size_t>(a - 1)] += DENSMAT.PTOT(packedIndex(k, k));
  for (int a = 1; a <= mol.NATREAL; ++a)
    for (int m = 1; m <= 3; ++m) in.xyz.push_back(GEOARR.GEO(m, a));
  return in;
}

void BM_DENROT(benchmark::State& state) {
  const double scf = convergedJob(static_cast<int>(state.range(0)));
  for (auto _ : state) DENROT();
  state.counters["atoms"] = MOLSPEC.NATREAL;
  state.counters["scf_s"] = scf;
}
BENCHMARK(BM_DENROT)->Arg(6)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ENPART(benchmark::State& state) {
  const double scf = convergedJob(static_cast<int>(state.range(0)));
  const Inputs in = partitionInputs();
  auto& den = DENSMAT;
  for (auto _ : state)
    ENPART(0, HCOREM.raw(), den.PALPHA.raw(), den.PBETA.raw(), den.PTOT.raw(), in.q.data(), in.xyz.data());
  // The check that the timed code is the right one: the terms add up to the total energy.
  const EnergyPartition e = partitionEnergyTerms(false, false, HCOREM.raw(), den.PALPHA.raw(), den.PBETA.raw(),
                                                 den.PTOT.raw(), in.q.data(), in.xyz.data());
  if (std::fabs(e.ETOT - (ELENRG.EELEC + CORENRG.ECORE)) > 1e-6) state.SkipWithError("the terms miss the total energy");
  state.counters["atoms"] = MOLSPEC.NATREAL;
  state.counters["scf_s"] = scf;
}
BENCHMARK(BM_ENPART)->Arg(6)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The terms alone, without the listing.
void BM_partitionEnergyTerms(benchmark::State& state) {
  convergedJob(static_cast<int>(state.range(0)));
  const Inputs in = partitionInputs();
  auto& den = DENSMAT;
  for (auto _ : state) {
    const EnergyPartition e = partitionEnergyTerms(false, false, HCOREM.raw(), den.PALPHA.raw(), den.PBETA.raw(),
                                                   den.PTOT.raw(), in.q.data(), in.xyz.data());
    benchmark::DoNotOptimize(e.ETOT);
  }
  state.counters["atoms"] = MOLSPEC.NATREAL;
}
BENCHMARK(BM_partitionEnergyTerms)->Arg(6)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sweeps alone, on a fresh copy of the canonical orbitals each time.
void BM_LOCAL_sweeps(benchmark::State& state) {
  const double scf = convergedJob(static_cast<int>(state.range(0)));
  const int n = MOLSPEC.NORBTOT, nocc = MOLSPEC.NCLOSED;
  const std::vector<double> canonical(EIGVEC.CALPHA.raw(), EIGVEC.CALPHA.raw() + static_cast<long>(n) * n);
  std::vector<double> c;
  LocalisationCourse course;
  for (auto _ : state) {
    state.PauseTiming();
    c = canonical;
    state.ResumeTiming();
    course = localiseOrbitals(c.data(), n, nocc);
  }
  state.counters["atoms"] = MOLSPEC.NATREAL;
  state.counters["occupied"] = nocc;
  state.counters["sweeps"] = course.sweeps;
  state.counters["s_per_sweep"] = benchmark::Counter(static_cast<double>(course.sweeps) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["scf_s"] = scf;
}
BENCHMARK(BM_LOCAL_sweeps)->Arg(6)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole routine: sweeps, energies, sort, composition, the orbitals printed, the restore.
void BM_LOCAL(benchmark::State& state) {
  convergedJob(static_cast<int>(state.range(0)));
  auto& eig = EIGVEC;
  for (auto _ : state) LOCAL(eig.CALPHA.raw(), MOLSPEC.NORBTOT, MOLSPEC.NCLOSED, eig.EALPHA.raw());
  state.counters["atoms"] = MOLSPEC.NATREAL;
}
BENCHMARK(BM_LOCAL)->Arg(6)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
