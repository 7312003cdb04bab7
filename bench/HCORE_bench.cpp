// The integral and core-Hamiltonian build of one geometry (one-electron matrix, two-electron
// integral list, core-core repulsion) for straight-chain alkanes of about 90 and 300 atoms,
// beside the time of one full diagonalisation of a matrix of the same order, which the build
// should stay well under. The result is checked once: moving the whole molecule must leave the
// one-electron matrix and the core-core energy unchanged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "alkane.h"
#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/storage.h"

namespace {

using namespace quelt;

void BM_HCORE(benchmark::State& state) {
  const int carbons = static_cast<int>(state.range(0));
  bench::setUpAlkaneJob(carbons, "quelt_hcore_bench.FOR006");
  Array2<double> coords{"BENCH.COORD"};
  coords.resize(3, SIZES.atoms);
  GMETRY(GEOARR.GEO, coords);
  const int n = MOLSPEC.NORBTOT, atoms = MOLSPEC.NATREAL;
  const std::size_t linear = static_cast<std::size_t>(n) * (n + 1) / 2;

  // Every timed build is of a new geometry: the calls alternate between the molecule and a copy
  // moved by 1E-6 angstrom, since a call at the geometry of the previous one only redoes the
  // field terms.
  Array2<double> nudged = coords;
  for (int i = 1; i <= atoms; ++i) nudged(1, i) += 1e-6;
  double enuc = 0.0;
  bool odd = false;
  for (auto _ : state) {
    HCORE(odd ? nudged : coords, HCOREM, TWOEL, TWOEL, TWOEL2, enuc);
    benchmark::DoNotOptimize(HCOREM.raw());
    odd = !odd;
  }
  HCORE(coords, HCOREM, TWOEL, TWOEL, TWOEL2, enuc);
  const std::vector<double> h(HCOREM.raw(), HCOREM.raw() + linear);

  // The same molecule moved by (0.7, -1.3, 2.1) angstrom.
  const double shift[3] = {0.7, -1.3, 2.1};
  for (int i = 1; i <= atoms; ++i)
    for (int k = 1; k <= 3; ++k) coords(k, i) += shift[k - 1];
  double moved = 0.0;
  HCORE(coords, HCOREM, TWOEL, TWOEL, TWOEL2, moved);
  double worst = 0.0;
  for (std::size_t k = 0; k < linear; ++k) worst = std::max(worst, std::fabs(HCOREM.raw()[k] - h[k]));
  if (!(enuc > 0.0) || std::fabs(moved - enuc) > 1e-9 * enuc || worst > 1e-9) {
    state.SkipWithError("the one-electron matrix or core-core energy changes when the molecule moves");
    return;
  }

  // One full diagonalisation of the one-electron matrix, all vectors.
  std::vector<double> f(linear), e(n), v(static_cast<std::size_t>(n) * n);
  const int repeats = n > 400 ? 5 : 20;
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    std::copy(h.begin(), h.end(), f.begin());
    const auto t0 = std::chrono::steady_clock::now();
    HQRII(f.data(), n, n, e.data(), v.data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["atoms"] = atoms;
  state.counters["orbitals"] = n;
  state.counters["s_per_diag"] = best;
}
BENCHMARK(BM_HCORE)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
