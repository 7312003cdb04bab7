// NAICAS, NAICAP - the electrons' potential at the sampling points: for every point the sum
// over ordered pairs of contracted functions (mu, nu) of P(mu, nu) (mu | 1/|x - C| | nu), the
// integrals over s and p Gaussians by the Gaussian product theorem with F_0, F_1 and F_2.
// NAICAS takes the pairs with an s function (s-s and both orders of s-p), one s function at a
// time over all points; NAICAP the p-p pairs, one point at a time over all pairs. Each writes its
// progress to the checkpoint ESP.DUMP and, under ESPRST, resumes from it.
// Reads  KEYLINE, ESPINIT, ESPGEO, ESPWORK.PTXYZ, the ESP state    Writes ESPWORK.PTACC, ESP.DUMP
//
// Cost. Everything that does not depend on the point is formed once per calculation: for each
// primitive pair of each pair of shells the product centre and exponent and the density-weighted
// coefficients of F_0, F_1, F_2 (the three p functions of an atom share their primitives, so one
// record serves an s function with a p shell, three function pairs, and one a pair of p shells,
// nine). The point loops then do a fixed amount of branch-free arithmetic per record, so the
// time grows as points x pairs.
//
// The checkpoint holds, besides the progress counter and the points done, the function counts,
// the point count and a fingerprint of the points, the basis and the density: a dump of another
// molecule or another wavefunction is refused, never resumed. It is written under a temporary
// name and then renamed, so a run stopped while dumping leaves the previous dump whole.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "properties/esp.h"
#include "properties/properties.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace esp {
namespace {

constexpr double kTwoPi = 2.0 * kPi;

struct Primitive {
  double c, a, x, y, z;
};
Primitive primitive(int f, int g) {
  const auto& t = ESPINIT;
  const int q = (f - 1) * state.basis.NG + g;
  return {t.PRCOEF(q), t.PREXPN(q), t.PRXYZ(1, q), t.PRXYZ(2, q), t.PRXYZ(3, q)};
}

// The Gaussian product of two primitives: centre, exponent and c_a c_b (2 pi / p) exp(-mu R^2).
struct Product {
  double x, y, z, p, k;
};
Product product(const Primitive& A, const Primitive& B) {
  const double p = A.a + B.a;
  const double dx = A.x - B.x, dy = A.y - B.y, dz = A.z - B.z;
  return {(A.a * A.x + B.a * B.x) / p, (A.a * A.y + B.a * B.y) / p, (A.a * A.z + B.a * B.z) / p, p,
          A.c * B.c * kTwoPi / p * std::exp(-A.a * B.a / p * (dx * dx + dy * dy + dz * dz))};
}

double P(int f1, int f2) { return state.density[static_cast<std::size_t>(f2 - 1) * state.basis.NFUNC + (f1 - 1)]; }

// The p function of direction d (1..3) of the a-th atom with p functions.
int pFunction(int a, int d) { return state.basis.NSFUNC + (d - 1) * state.basis.NPATOM + a; }

void ssRecords(int I) {
  auto& r = state.pairs;
  const int NG = state.basis.NG;
  for (int J = 1; J <= I; ++J) {
    const double w = P(I, J) * (J < I ? 2.0 : 1.0);
    for (int g = 1; g <= NG; ++g)
      for (int h = 1; h <= NG; ++h) {
        const Product q = product(primitive(I, g), primitive(J, h));
        r.ssx.push_back(q.x), r.ssy.push_back(q.y), r.ssz.push_back(q.z), r.ssp.push_back(q.p);
        r.ssk.push_back(w * q.k);
      }
  }
}

void spRecords(int I) {
  auto& r = state.pairs;
  const int NG = state.basis.NG;
  for (int a = 1; a <= state.basis.NPATOM; ++a) {
    // both orders of each s-p pair
    const double w[3] = {2.0 * P(I, pFunction(a, 1)), 2.0 * P(I, pFunction(a, 2)), 2.0 * P(I, pFunction(a, 3))};
    for (int g = 1; g <= NG; ++g)
      for (int h = 1; h <= NG; ++h) {
        const Primitive B = primitive(pFunction(a, 1), h);
        const Product q = product(primitive(I, g), B);
        const double pb[3] = {q.x - B.x, q.y - B.y, q.z - B.z};
        r.spx.push_back(q.x), r.spy.push_back(q.y), r.spz.push_back(q.z), r.spp.push_back(q.p);
        r.spa.push_back(q.k * (w[0] * pb[0] + w[1] * pb[1] + w[2] * pb[2]));
        r.spwx.push_back(q.k * w[0]), r.spwy.push_back(q.k * w[1]), r.spwz.push_back(q.k * w[2]);
      }
  }
}

void ppRecords() {
  auto& r = state.pairs;
  const int NG = state.basis.NG, np = state.basis.NPATOM;
  for (int b = 1; b <= np; ++b)
    for (int a = 1; a <= b; ++a) {
      double W[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) W[i][j] = P(pFunction(a, i + 1), pFunction(b, j + 1)) * (a < b ? 2.0 : 1.0);
      const double tr = W[0][0] + W[1][1] + W[2][2];
      for (int g = 1; g <= NG; ++g)
        for (int h = 1; h <= NG; ++h) {
          const Primitive A = primitive(pFunction(a, 1), g), B = primitive(pFunction(b, 1), h);
          const Product q = product(A, B);
          const double pa[3] = {q.x - A.x, q.y - A.y, q.z - A.z}, pb[3] = {q.x - B.x, q.y - B.y, q.z - B.z};
          double paWpb = 0.0, g3[3] = {0.0, 0.0, 0.0};
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
              paWpb += pa[i] * W[i][j] * pb[j];
              g3[j] += W[i][j] * pa[i];  // W^T PA
              g3[i] += W[i][j] * pb[j];  // W PB
            }
          const double k = q.k, half = 0.5 / q.p;
          r.ppx.push_back(q.x), r.ppy.push_back(q.y), r.ppz.push_back(q.z), r.ppp.push_back(q.p);
          r.ppc0.push_back(k * (paWpb + tr * half));
          r.ppc1.push_back(k * tr * half);
          r.ppgx.push_back(k * g3[0]), r.ppgy.push_back(k * g3[1]), r.ppgz.push_back(k * g3[2]);
          r.ppxx.push_back(k * W[0][0]), r.ppyy.push_back(k * W[1][1]), r.ppzz.push_back(k * W[2][2]);
          r.ppxy.push_back(k * (W[0][1] + W[1][0])), r.ppxz.push_back(k * (W[0][2] + W[2][0]));
          r.ppyz.push_back(k * (W[1][2] + W[2][1]));
        }
    }
}

// ---- The checkpoint

std::string dumpName() { return trimRight(GETNAM("ESP.DUMP")); }

// FNV-1a over the bytes of the values that decide the potential: the points, the primitives
// and the density.
std::uint64_t fingerprint(const double* xyz, int npts) {
  std::uint64_t h = 1469598103934665603ULL;
  auto add = [&h](const double* v, std::size_t n) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v);
    for (std::size_t i = 0; i < n * sizeof(double); ++i) h = (h ^ b[i]) * 1099511628211ULL;
  };
  add(xyz, static_cast<std::size_t>(3) * npts);
  const int nprim = state.basis.NFUNC * state.basis.NG;
  for (int q = 1; q <= nprim; ++q) {
    const double v[5] = {ESPINIT.PRCOEF(q), ESPINIT.PREXPN(q), ESPINIT.PRXYZ(1, q), ESPINIT.PRXYZ(2, q),
                         ESPINIT.PRXYZ(3, q)};
    add(v, 5);
  }
  add(state.density.data(), state.density.size());
  return h;
}

struct DumpHead {
  int counter = 0, done = 0;
};

void writeDump(int counter, int done, const double* acc, int npts) {
  const std::string name = dumpName(), tmp = name + ".new";
  const std::uint64_t h = state.fingerprint;
  OPEN(15, tmp, FileStatus::Unknown, FileForm::Unformatted);
  REWIND(15);
  RecordWriter()
      .put(static_cast<std::int32_t>(counter))
      .put(static_cast<std::int32_t>(done))
      .put(static_cast<std::int32_t>(state.basis.NFUNC))
      .put(static_cast<std::int32_t>(state.basis.NSFUNC))
      .put(static_cast<std::int32_t>(npts))
      .put(static_cast<std::int32_t>(h & 0xffff))  // the fingerprint in four 16-bit parts, as
      .put(static_cast<std::int32_t>(h >> 16 & 0xffff))  // stored integers stay small
      .put(static_cast<std::int32_t>(h >> 32 & 0xffff))
      .put(static_cast<std::int32_t>(h >> 48))
      .writeTo(15);
  for (int k = 0; k < npts; ++k) RecordWriter().put(acc[k]).writeTo(15);
  CLOSE(15);
  if (std::rename(tmp.c_str(), name.c_str()) != 0) runtimeError("Cannot replace the checkpoint " + name);
}

[[noreturn]] void refuseDump() {
  WRITEF(6, "(/,' ESP.DUMP WAS NOT WRITTEN BY THIS ESP CALCULATION - IT IS NOT RESUMED')");
  WRITEF(6, "(' RUN THE JOB AGAIN WITHOUT ESPRST')");
  STOP("foreign ESP.DUMP");
}

// Reads the head of the dump, checks that it belongs to this calculation and has counters in
// range, and with values reads the point sums into acc. The unit is closed again.
DumpHead readDump(int npts, double* acc, bool values) {
  OPEN(15, dumpName(), FileStatus::Old, FileForm::Unformatted);
  REWIND(15);
  RecordReader r;
  if (r.readFrom(15, "ESP.DUMP") != ReadResult::Ok) runtimeError("Cannot read the head of ESP.DUMP");
  DumpHead d;
  d.counter = r.getInt();
  d.done = r.getInt();
  const int nfunc = r.getInt(), nsfunc = r.getInt(), n = r.getInt();
  std::uint64_t h = 0;
  for (int part = 0; part < 4; ++part) h |= static_cast<std::uint64_t>(r.getInt() & 0xffff) << (16 * part);
  r.finish();
  const int ns = state.basis.NSFUNC;
  const bool inS = d.counter >= 0 && d.counter <= ns && d.done == 0;
  const bool inP = d.counter == 2 * ns && d.done >= 0 && d.done <= npts;
  if (nfunc != state.basis.NFUNC || nsfunc != ns || n != npts || h != state.fingerprint ||
      !(inS || inP)) {
    CLOSE(15);
    refuseDump();
  }
  if (values)
    for (int k = 0; k < npts; ++k) {
      RecordReader v;
      if (v.readFrom(15, "ESP.DUMP") != ReadResult::Ok) runtimeError("Cannot read the point sums of ESP.DUMP");
      acc[k] = v.getReal();
      v.finish();
    }
  CLOSE(15);
  return d;
}

// The points in bohr, three per point.
std::vector<double> pointsInBohr() {
  const int n = ESPGEO.NESPPT;
  std::vector<double> xyz(static_cast<std::size_t>(3) * n);
  for (int k = 1; k <= n; ++k)
    for (int c = 1; c <= 3; ++c) xyz[static_cast<std::size_t>(3 * (k - 1) + c - 1)] = ESPWORK.PTXYZ(c, k) / kBohr;
  return xyz;
}

}  // namespace

void buildPairProducts() {
  auto& r = state.pairs;
  r = PairProducts{};
  r.ssFirst.push_back(0);
  r.spFirst.push_back(0);
  for (int I = 1; I <= state.basis.NSFUNC; ++I) {
    ssRecords(I);
    spRecords(I);
    r.ssFirst.push_back(static_cast<int>(r.ssx.size()));
    r.spFirst.push_back(static_cast<int>(r.spx.size()));
  }
  ppRecords();
}

namespace {

// The s-s records q0..q1-1 at the point (cx, cy, cz), two records at a time.
double ssShare(const PairProducts& r, int q0, int q1, const double* table, double cx, double cy, double cz) {
  const double *x = r.ssx.data(), *y = r.ssy.data(), *z = r.ssz.data(), *p = r.ssp.data(), *k = r.ssk.data();
  const Pair2 CX = {cx, cx}, CY = {cy, cy}, CZ = {cz, cz};
  Pair2 sum = {0.0, 0.0};
  int q = q0;
  for (; q + 1 < q1; q += 2) {
    const Pair2 ux = load2(x + q) - CX, uy = load2(y + q) - CY, uz = load2(z + q) - CZ;
    Pair2 F[1];
    boys2<0>(table, load2(p + q) * (ux * ux + uy * uy + uz * uz), F);
    sum += load2(k + q) * F[0];
  }
  double tail = 0.0;
  for (; q < q1; ++q) {
    const double ux = x[q] - cx, uy = y[q] - cy, uz = z[q] - cz;
    double F[1];
    boys<0>(table, p[q] * (ux * ux + uy * uy + uz * uz), F);
    tail += k[q] * F[0];
  }
  return (sum[0] + tail) + sum[1];
}

// The s-p records q0..q1-1 at the point (cx, cy, cz), two records at a time.
double spShare(const PairProducts& r, int q0, int q1, const double* table, double cx, double cy, double cz) {
  const double *x = r.spx.data(), *y = r.spy.data(), *z = r.spz.data(), *p = r.spp.data(), *a = r.spa.data();
  const double *wx = r.spwx.data(), *wy = r.spwy.data(), *wz = r.spwz.data();
  const Pair2 CX = {cx, cx}, CY = {cy, cy}, CZ = {cz, cz};
  Pair2 sum = {0.0, 0.0};
  int q = q0;
  for (; q + 1 < q1; q += 2) {
    const Pair2 ux = load2(x + q) - CX, uy = load2(y + q) - CY, uz = load2(z + q) - CZ;
    Pair2 F[2];
    boys2<1>(table, load2(p + q) * (ux * ux + uy * uy + uz * uz), F);
    sum += load2(a + q) * F[0] - (load2(wx + q) * ux + load2(wy + q) * uy + load2(wz + q) * uz) * F[1];
  }
  double tail = 0.0;
  for (; q < q1; ++q) {
    const double ux = x[q] - cx, uy = y[q] - cy, uz = z[q] - cz;
    double F[2];
    boys<1>(table, p[q] * (ux * ux + uy * uy + uz * uz), F);
    tail += a[q] * F[0] - (wx[q] * ux + wy[q] * uy + wz[q] * uz) * F[1];
  }
  return (sum[0] + tail) + sum[1];
}

}  // namespace

void addSFunction(int I, const double* xyz, int npts, double* acc) {
  const auto& r = state.pairs;
  const double* table = ESPINIT.BOYS.raw();
  const int s0 = r.ssFirst[static_cast<std::size_t>(I - 1)], s1 = r.ssFirst[static_cast<std::size_t>(I)];
  const int p0 = r.spFirst[static_cast<std::size_t>(I - 1)], p1 = r.spFirst[static_cast<std::size_t>(I)];
  for (int k = 0; k < npts; ++k) {
    const double cx = xyz[3 * k], cy = xyz[3 * k + 1], cz = xyz[3 * k + 2];
    acc[k] += ssShare(r, s0, s1, table, cx, cy, cz) + spShare(r, p0, p1, table, cx, cy, cz);
  }
}

double ppShare(const double* c) {
  const auto& r = state.pairs;
  const double* table = ESPINIT.BOYS.raw();
  const double cx = c[0], cy = c[1], cz = c[2];
  const int n = static_cast<int>(r.ppx.size());
  const double *x = r.ppx.data(), *y = r.ppy.data(), *z = r.ppz.data(), *p = r.ppp.data();
  const double *c0 = r.ppc0.data(), *c1 = r.ppc1.data(), *gx = r.ppgx.data(), *gy = r.ppgy.data(), *gz = r.ppgz.data();
  const double *xx = r.ppxx.data(), *yy = r.ppyy.data(), *zz = r.ppzz.data();
  const double *xy = r.ppxy.data(), *xz = r.ppxz.data(), *yz = r.ppyz.data();
  const Pair2 CX = {cx, cx}, CY = {cy, cy}, CZ = {cz, cz};
  Pair2 sum = {0.0, 0.0};
  int q = 0;
  for (; q + 1 < n; q += 2) {
    const Pair2 ux = load2(x + q) - CX, uy = load2(y + q) - CY, uz = load2(z + q) - CZ;
    Pair2 F[3];
    boys2<2>(table, load2(p + q) * (ux * ux + uy * uy + uz * uz), F);
    const Pair2 quad = load2(xx + q) * ux * ux + load2(yy + q) * uy * uy + load2(zz + q) * uz * uz + load2(xy + q) * ux * uy +
                       load2(xz + q) * ux * uz + load2(yz + q) * uy * uz;
    sum += load2(c0 + q) * F[0] - (load2(gx + q) * ux + load2(gy + q) * uy + load2(gz + q) * uz + load2(c1 + q)) * F[1] +
           quad * F[2];
  }
  double tail = 0.0;
  for (; q < n; ++q) {
    const double ux = x[q] - cx, uy = y[q] - cy, uz = z[q] - cz;
    double F[3];
    boys<2>(table, p[q] * (ux * ux + uy * uy + uz * uz), F);
    const double quad = xx[q] * ux * ux + yy[q] * uy * uy + zz[q] * uz * uz + xy[q] * ux * uy + xz[q] * ux * uz + yz[q] * uy * uz;
    tail += c0[q] * F[0] - (gx[q] * ux + gy[q] * uy + gz[q] * uz + c1[q]) * F[1] + quad * F[2];
  }
  return (sum[0] + tail) + sum[1];
}

}  // namespace esp

void NAICAS() {
  using namespace esp;
  writeLine(6, "");
  const int npts = ESPGEO.NESPPT, ns = state.basis.NSFUNC;
  const std::vector<double> xyz = pointsInBohr();
  state.fingerprint = fingerprint(xyz.data(), npts);  // NAICAP's dumps carry it too
  double* acc = ESPWORK.PTACC.raw();
  int first = 1;
  if (hasKey(KEYLINE, "ESPRST")) {
    std::vector<double> saved(static_cast<std::size_t>(npts));
    const DumpHead d = readDump(npts, saved.data(), false);
    if (d.counter == 2 * ns) return;  // this part is complete
    readDump(npts, saved.data(), true);
    for (int k = 0; k < npts; ++k) acc[k] = saved[static_cast<std::size_t>(k)];
    first = d.counter + 1;
  }
  for (int I = first; I <= ns; ++I) {
    addSFunction(I, xyz.data(), npts, acc);
    writeDump(I, 0, acc, npts);
    WRITEF(6, "(A,F6.2,A)", "NAICAS DUMPED: ", static_cast<double>(I) / ns * 100.0, " PERCENT COMPLETE");
  }
}

void NAICAP() {
  using namespace esp;
  writeLine(6, "");
  const int npts = ESPGEO.NESPPT, ns = state.basis.NSFUNC;
  const std::vector<double> xyz = pointsInBohr();
  double* acc = ESPWORK.PTACC.raw();
  int first = 1, dumps = 0;
  if (hasKey(KEYLINE, "ESPRST")) {
    std::vector<double> saved(static_cast<std::size_t>(npts));
    const DumpHead d = readDump(npts, saved.data(), false);
    if (d.counter == 2 * ns) {
      readDump(npts, saved.data(), true);
      for (int k = 0; k < npts; ++k) acc[k] = saved[static_cast<std::size_t>(k)];
      dumps = static_cast<int>(static_cast<double>(d.done) / npts * 10.0);
      first = d.done + 1;
    }
  }
  // With fewer than ten points there are no periodic dumps.
  const int every = npts / 10;
  for (int k = first; k <= npts; ++k) {
    acc[k - 1] += ppShare(xyz.data() + 3 * (k - 1));
    if (every > 0 && k % every == 0) {
      ++dumps;
      writeDump(2 * ns, k, acc, npts);
      WRITEF(6, "(A,F6.2,A)", "NAICAP DUMPED: ", static_cast<double>(dumps) / 10.0 * 100.0, " PERCENT COMPLETE");
    }
  }
}

}  // namespace quelt
