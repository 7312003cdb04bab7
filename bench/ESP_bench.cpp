// The ESP potential integrals of straight-chain alkanes (decane, 32 atoms, and C30H62, 92 atoms)
// at their four default surfaces, beside a plain loop of the same arithmetic: one Gaussian
// product (precomputed) and one Boys evaluation per primitive pair of every pair of functions per
// point. Both are reported as time per point and per (unordered) pair of functions; the
// integrals must stay within twice the plain loop. The result is checked once: the kernel's
// potential must equal the one the whole ESP calculation left, and for the neutral molecule the
// cores' and the electrons' potentials must nearly cancel at every point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "alkane.h"
#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "properties/esp.h"
#include "properties/properties.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace {

using namespace quelt;

const char* const kListing = "quelt_esp_bench.FOR006";

// Sets up the alkane with its SCF, its sampling points and one whole ESP calculation, which
// leaves the basis, the density and the pair products in the ESP state.
void setUpJob(int carbons) {
  bench::setUpAlkaneJob(carbons, kListing);
  KEYLINE = padded(" 1SCF ESP", 241);
  double heat = 0.0, grad = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
  ESPGEO.NESPPT = 0;
  double scale = 1.4;
  for (int layer = 1; layer <= 4; ++layer, scale += 0.2) SURFAC(scale, 1.0, layer);
  for (int i = 1; i <= ESPGEO.NESPAT + 4; ++i) ESPFW.FITB(i) = 0.0;
  ELESP();
}

std::vector<double> pointsInBohr() {
  const int n = ESPGEO.NESPPT;
  std::vector<double> xyz(static_cast<std::size_t>(3) * n);
  for (int k = 1; k <= n; ++k)
    for (int c = 1; c <= 3; ++c) xyz[static_cast<std::size_t>(3 * (k - 1) + c - 1)] = ESPWORK.PTXYZ(c, k) / esp::kBohr;
  return xyz;
}

// The points, the function pairs and the best time of one pass per point and pair, ns.
void report(benchmark::State& state, double best) {
  const double npts = ESPGEO.NESPPT, nf = esp::state.basis.NFUNC;
  const double pairs = nf * (nf + 1) / 2;
  state.counters["points"] = npts;
  state.counters["function_pairs"] = pairs;
  state.counters["ns_per_point_pair"] = best * 1e9 / (npts * pairs);
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// NAICAS and NAICAP's arithmetic over all points, without the checkpoint writes.
void BM_NAICAS_NAICAP(benchmark::State& state) {
  setUpJob(static_cast<int>(state.range(0)));
  const std::vector<double> xyz = pointsInBohr();
  const int npts = ESPGEO.NESPPT, ns = esp::state.basis.NSFUNC;
  std::vector<double> acc(static_cast<std::size_t>(npts));
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::fill(acc.begin(), acc.end(), 0.0);
    for (int I = 1; I <= ns; ++I) esp::addSFunction(I, xyz.data(), npts, acc.data());
    for (int k = 0; k < npts; ++k) acc[static_cast<std::size_t>(k)] += esp::ppShare(xyz.data() + 3 * k);
    benchmark::DoNotOptimize(acc.data());
    best = std::min(best, seconds(t0));
  }
  for (int k = 1; k <= npts; ++k)
    if (acc[static_cast<std::size_t>(k - 1)] != ESPWORK.PTACC(k)) {
      state.SkipWithError("the kernel's potential differs from the ESP calculation's");
      return;
    }
  // A neutral molecule: the potential at the outer points is small beside the electrons' share.
  double worst = 0.0;
  for (int k = 1; k <= npts; ++k) worst = std::max(worst, std::fabs(ESPWORK.PTPOT(k)) / ESPWORK.PTACC(k));
  if (!(worst < 0.1)) {
    state.SkipWithError("the total potential does not nearly cancel for a neutral molecule");
    return;
  }
  report(state, best);
}

// The plain loop: every unordered pair of functions, every primitive pair, one Boys value.
void BM_PlainLoop(benchmark::State& state) {
  setUpJob(static_cast<int>(state.range(0)));
  const std::vector<double> xyz = pointsInBohr();
  const int npts = ESPGEO.NESPPT, nf = esp::state.basis.NFUNC, NG = esp::state.basis.NG;
  std::vector<double> X, Y, Z, P, K;
  for (int f1 = 1; f1 <= nf; ++f1)
    for (int f2 = 1; f2 <= f1; ++f2) {
      const double w = esp::state.density[static_cast<std::size_t>(f2 - 1) * nf + (f1 - 1)] * (f1 == f2 ? 1.0 : 2.0);
      for (int g = 1; g <= NG; ++g)
        for (int h = 1; h <= NG; ++h) {
          const int a = (f1 - 1) * NG + g, b = (f2 - 1) * NG + h;
          const double ea = ESPINIT.PREXPN(a), eb = ESPINIT.PREXPN(b), p = ea + eb;
          double r2 = 0.0, c[3];
          for (int m = 1; m <= 3; ++m) {
            const double d = ESPINIT.PRXYZ(m, a) - ESPINIT.PRXYZ(m, b);
            r2 += d * d;
            c[m - 1] = (ea * ESPINIT.PRXYZ(m, a) + eb * ESPINIT.PRXYZ(m, b)) / p;
          }
          X.push_back(c[0]), Y.push_back(c[1]), Z.push_back(c[2]), P.push_back(p);
          K.push_back(w * ESPINIT.PRCOEF(a) * ESPINIT.PRCOEF(b) * 2.0 * esp::kPi / p * std::exp(-ea * eb / p * r2));
        }
    }
  const double* table = ESPINIT.BOYS.raw();
  const int n = static_cast<int>(X.size());
  std::vector<double> acc(static_cast<std::size_t>(npts));
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < npts; ++k) {
      const double cx = xyz[3 * k], cy = xyz[3 * k + 1], cz = xyz[3 * k + 2];
      double sum = 0.0;
      for (int q = 0; q < n; ++q) {
        const double ux = X[q] - cx, uy = Y[q] - cy, uz = Z[q] - cz;
        double F[1];
        esp::boys<0>(table, P[q] * (ux * ux + uy * uy + uz * uz), F);
        sum += K[q] * F[0];
      }
      acc[static_cast<std::size_t>(k)] = sum;
    }
    benchmark::DoNotOptimize(acc.data());
    best = std::min(best, seconds(t0));
  }
  if (!std::isfinite(acc[0])) {
    state.SkipWithError("the plain loop's sum is not finite");
    return;
  }
  report(state, best);
}

BENCHMARK(BM_NAICAS_NAICAP)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove("ESP.DUMP");
  return 0;
}
