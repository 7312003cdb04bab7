// The ESP charges' own constants, the Boys-function evaluator of the potential integrals and the
// state the ESP routines pass between them: the contracted basis the wavefunction is re-expressed
// in and the precomputed Gaussian products of its function pairs. Shared by ESP.cpp, ELESP.cpp,
// NAICAS.cpp and POTCAL.cpp (and their tests and benchmark); nothing else includes it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shared/sizes.h"

namespace quelt::esp {

inline constexpr double kBohr = 0.529167;                    // angstrom per bohr
inline constexpr double kPerAngstrom = 1.889762589125928;    // bohr per angstrom, in the fit
inline constexpr double kDebyePerAu = 2.5413350139599897;    // debye per atomic unit of dipole
inline constexpr double kKcalPerHartree = 627.51;            // RMS deviation in kcal/mol
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kMaxPoints = kEspPoints;                // capacity of ESPWORK

// Boys-function table: F_m(0.05 k), m = 0..8, k = 0..820; ESPINIT.BOYS holds it with m fastest,
// so row k is the nine values F_0..F_8 one after another.
inline constexpr double kBoysStep = 0.05;
inline constexpr double kBoysLast = 820.0;  // last grid index
// Above these arguments the asymptotic forms are used for F_0, F_1 and F_2.
inline constexpr double kSwitch0 = 33.0, kSwitch1 = 37.0, kSwitch2 = 41.0;

// F_0 .. F_M at T (M <= 2) from the table (the seven-term Taylor series about the nearest grid
// point) or, above the switch values, from the asymptotic forms. Free of branches: both forms
// are formed and one is selected; the table index is clamped so that a large T reads inside the
// table (that value is then discarded), and the asymptotic form never sees a T below 1.
template <int M>
inline void boys(const double* table, double T, double* F) {
  const double x = std::min(T, kBoysLast * kBoysStep) * (1.0 / kBoysStep) + 0.5;
  const int k = static_cast<int>(x);
  const double e = k * kBoysStep - T;  // minus the distance to the grid point
  const double* g = table + 9 * k;
  const double inv = 1.0 / std::max(T, 1.0);
  double asym = 0.5 * std::sqrt(kPi * inv);  // (2m-1)!! / 2^(m+1) sqrt(pi / T^(2m+1)) at m = 0
  constexpr double kSwitch[3] = {kSwitch0, kSwitch1, kSwitch2};
  for (int m = 0; m <= M; ++m) {
    const double* h = g + m;
    // sum over j = 0..6 of F_(m+j)(0.05 k) (-d)^j / j!, nested
    const double taylor =
        h[0] + e * (h[1] + e * (1.0 / 2) * (h[2] + e * (1.0 / 3) * (h[3] + e * (1.0 / 4) * (h[4] + e * (1.0 / 5) * (h[5] + e * (1.0 / 6) * h[6])))));
    F[m] = T > kSwitch[m] ? asym : taylor;
    asym *= (m + 0.5) * inv;
  }
}

// Two Boys evaluations side by side, for the point loops: the same operations as boys() in the
// two lanes of a vector, so each lane's value is bit for bit the one boys() gives, while the
// divisions and square roots of two records share their instructions.
typedef double Pair2 __attribute__((vector_size(16)));
inline Pair2 load2(const double* p) {
  Pair2 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <int M>
inline void boys2(const double* table, Pair2 T, Pair2* F) {
  const Pair2 last = {kBoysLast * kBoysStep, kBoysLast * kBoysStep}, one = {1.0, 1.0};
  const Pair2 x = (T < last ? T : last) * (1.0 / kBoysStep) + 0.5;
  const int k0 = static_cast<int>(x[0]), k1 = static_cast<int>(x[1]);
  const Pair2 kk = {static_cast<double>(k0), static_cast<double>(k1)};
  const Pair2 e = kk * kBoysStep - T;
  const double *g0 = table + 9 * k0, *g1 = table + 9 * k1;
  const Pair2 inv = one / (T > one ? T : one);
  const Pair2 q = kPi * inv;
#if defined(__SSE2__)
  Pair2 asym = 0.5 * reinterpret_cast<Pair2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(q)));
#else
  Pair2 asym = {0.5 * std::sqrt(q[0]), 0.5 * std::sqrt(q[1])};
#endif
  constexpr double kSwitch[3] = {kSwitch0, kSwitch1, kSwitch2};
  for (int m = 0; m <= M; ++m) {
    Pair2 h[7];
    for (int j = 0; j < 7; ++j) h[j] = Pair2{g0[m + j], g1[m + j]};
    const Pair2 taylor =
        h[0] + e * (h[1] + e * (1.0 / 2) * (h[2] + e * (1.0 / 3) * (h[3] + e * (1.0 / 4) * (h[4] + e * (1.0 / 5) * (h[5] + e * (1.0 / 6) * h[6])))));
    const Pair2 sw = {kSwitch[m], kSwitch[m]};
    F[m] = T > sw ? asym : taylor;
    asym *= (m + 0.5) * inv;
  }
}

// The contracted basis of one ESP calculation, in the integrals' order: the s functions of the
// atoms in atom order, then the px functions of the atoms with p functions, then py, then pz.
// Function f owns the NG primitives (f-1) NG + 1 .. f NG of ESPINIT.
struct Basis {
  int NG = 0;                // primitives per function (3 under STO3G, else 6)
  int NFUNC = 0;             // functions
  int NSFUNC = 0;            // s functions
  int NPATOM = 0;            // atoms with p functions
  std::vector<int> orbital;  // (NFUNC) the molecular orbital index of each function
  std::vector<int> atom;     // (NFUNC) the ESP atom of each function
};

// The Gaussian products of the function pairs, weighted by the density, ready for every point.
// Each record is one primitive pair of one pair of shells: centre P and exponent p of the
// product, and the coefficients that turn F_0, F_1, F_2 at T = p |P - C|^2 into the pair's share
// of the electronic potential at C. Struct of arrays, so the point loops run over plain arrays.
struct PairProducts {
  // s-s: value = k F_0. Records of s function I (with J <= I) are ssFirst[I-1] .. ssFirst[I]-1.
  std::vector<double> ssx, ssy, ssz, ssp, ssk;
  std::vector<int> ssFirst;
  // s-p (s function I with the three p functions of one atom): value = a F_0 - (w . u) F_1 with
  // u = P - C. Records of s function I are spFirst[I-1] .. spFirst[I]-1.
  std::vector<double> spx, spy, spz, spp, spa, spwx, spwy, spwz;
  std::vector<int> spFirst;
  // p-p (the p shells of two atoms): value = c0 F_0 - (g . u + c1) F_1 + (u^T W u) F_2 with W
  // symmetric, held as xx, yy, zz and the doubled xy, xz, yz.
  std::vector<double> ppx, ppy, ppz, ppp, ppc0, ppc1, ppgx, ppgy, ppgz, ppxx, ppyy, ppzz, ppxy, ppxz, ppyz;
};

struct EspState {
  Basis basis;
  PairProducts pairs;
  std::vector<double> density;  // (NFUNC, NFUNC) the density in the integrals' function order
  std::uint64_t fingerprint = 0;  // of the points, the primitives and the density, for ESP.DUMP
};
extern EspState state;

// The basis, the overlap of its functions and the density (set-up phases of the potential).
void buildBasis(bool sto3g);
// Fills PairProducts from the primitives of ESPINIT and the density of the state.
void buildPairProducts();
// Adds the share of s function I (pairs with s functions J <= I and with every p shell) to the
// electronic potential at the points 1..npts (bohr, 3 per point), into acc.
void addSFunction(int I, const double* xyz, int npts, double* acc);
// The share of every p-p pair in the electronic potential at the point c (bohr).
double ppShare(const double* c);

}  // namespace quelt::esp
