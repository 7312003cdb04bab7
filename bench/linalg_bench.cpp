// Timings of the eigen-solvers and the packed product at the orders of the example molecules and
// of the largest size set, beside the plain LAPACK divide-and-conquer solver of the same order
// (BM_dsyevd, on the same matrix unpacked), the floor the solvers are measured against. Each
// benchmark checks its own result once (residual of the lowest and highest vectors), so it
// cannot time a solver that went wrong.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"

namespace {

using Vec = std::vector<double>;

Vec randomPacked(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec a(static_cast<std::size_t>(n) * (n + 1) / 2);
  for (auto& x : a) x = u(gen);
  return a;
}

double at(const Vec& p, int i, int j) {
  if (i < j) std::swap(i, j);
  return p[static_cast<std::size_t>(i) * (i - 1) / 2 + j - 1];
}

// ||A v - e v|| for column k (0-based) of V (n, *).
double residual(const Vec& a, int n, double e, const double* v) {
  double r2 = 0.0;
  for (int i = 1; i <= n; ++i) {
    double s = -e * v[i - 1];
    for (int j = 1; j <= n; ++j) s += at(a, i, j) * v[j - 1];
    r2 += s * s;
  }
  return std::sqrt(r2);
}

bool checks(const Vec& a, int n, const Vec& e, const Vec& v, int m) {
  const double tol = 1e-10 * n;
  return residual(a, n, e[0], v.data()) < tol &&
         residual(a, n, e[static_cast<std::size_t>(m - 1)], v.data() + static_cast<std::size_t>(m - 1) * n) < tol;
}

// state.range(0): order; state.range(1): vectors wanted in percent of the order.
void BM_HQRII(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = std::max(2, static_cast<int>(n * state.range(1) / 100));
  const Vec a = randomPacked(n, 1);
  Vec work(a.size()), e(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n) * m);
  for (auto _ : state) {
    work = a;
    quelt::HQRII(work.data(), n, m, e.data(), v.data());
    benchmark::DoNotOptimize(v.data());
  }
  if (!checks(a, n, e, v, m)) state.SkipWithError("HQRII result fails its residual check");
}
BENCHMARK(BM_HQRII)->ArgsProduct({{100, 250, 520, 1020}, {100, 50}})->Unit(benchmark::kMillisecond);

void BM_RSP(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Vec a = randomPacked(n, 2);
  Vec work(a.size()), w(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n) * n);
  for (auto _ : state) {
    work = a;
    quelt::RSP(work.data(), n, n, w.data(), z.data());
    benchmark::DoNotOptimize(z.data());
  }
  if (!checks(a, n, w, z, n)) state.SkipWithError("RSP result fails its residual check");
}
BENCHMARK(BM_RSP)->Arg(100)->Arg(250)->Arg(520)->Arg(1020)->Unit(benchmark::kMillisecond);

// The floor: LAPACK's dsyevd, all eigenvalues and vectors, on the square form of the matrix
// HQRII gets (unpacking it is timed too, as HQRII's own unpacking is).
void BM_dsyevd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Vec a = randomPacked(n, 1);
  const std::size_t nn = static_cast<std::size_t>(n);
  Vec z(nn * nn), w(nn);
  double want = 0.0;
  int iwant = 0, query = -1, info = 0;
  dsyevd_("V", "U", &n, z.data(), &n, w.data(), &want, &query, &iwant, &query, &info, 1, 1);
  const int lwork = static_cast<int>(want), liwork = iwant;
  Vec work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  for (auto _ : state) {
    const double* row = a.data();
    for (std::size_t i = 0; i < nn; row += i + 1, ++i) std::copy_n(row, i + 1, z.data() + i * nn);
    dsyevd_("V", "U", &n, z.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
    benchmark::DoNotOptimize(z.data());
  }
  if (info != 0 || !checks(a, n, w, z, n)) state.SkipWithError("dsyevd result fails its residual check");
}
BENCHMARK(BM_dsyevd)->Arg(100)->Arg(250)->Arg(520)->Arg(1020)->Unit(benchmark::kMillisecond);

void BM_MAMULT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Vec a = randomPacked(n, 3), b = randomPacked(n, 4);
  Vec c(a.size(), 0.0);
  for (auto _ : state) {
    quelt::MAMULT(a.data(), b.data(), c.data(), n, 0.0);
    benchmark::DoNotOptimize(c.data());
  }
  // Element (n, 1) of the product against its sum.
  double s = 0.0;
  for (int k = 1; k <= n; ++k) s += at(a, n, k) * at(b, k, 1);
  if (std::fabs(c[static_cast<std::size_t>(n) * (n - 1) / 2] - s) > 1e-10 * n)
    state.SkipWithError("MAMULT result differs from its sum");
}
BENCHMARK(BM_MAMULT)->Arg(100)->Arg(300)->Arg(602)->Unit(benchmark::kMillisecond);

}  // namespace
