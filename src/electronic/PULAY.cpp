// PULAY - direct inversion in the iterative subspace on the Fock matrix: keeps up to six recent
// Fock matrices with their commutator error vectors F P - P F and replaces the current Fock
// matrix by the combination of stored ones whose combined error is least. Returns the mean
// square error of the newest matrix as PL.
// Reads  KEYLINE ("DEBUGPULAY", per job), CALCNO    Writes  F, the history passed in, PL
#include <algorithm>
#include <cmath>

#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kEmatRow = 20;  // row length of the error matrix
constexpr int kHistoryLimit = 6;

// The history layout, fixed when a history starts, and this job's print switch.
struct PulayState {
  int myCalcno = -1;
  bool debug = false;              // DEBUGPULAY
  int maxstore = kHistoryLimit;    // Fock matrices the history holds, set when a history starts
  long linear = 0;                 // packed length of one matrix
};
PulayState pulay;
const StateReset pulayReset("PULAY", Lifetime::Job, [] { pulay = PulayState{}; });

}  // namespace

void PULAY(double* F, const double* P, int N, double* COMMUT, double* FHIST, double* EMAT, int& LASTSTORE,
           int& NSTORE, long STORESZ, bool& START, double& PL) {
  auto& st = pulay;
  if (newJob(st.myCalcno)) st.debug = hasKey(KEYLINE, "DEBUGPULAY");
  const bool debug = st.debug;
  int& maxstore = st.maxstore;
  long& linear = st.linear;

  auto emat = [&](int i, int j) -> double& { return EMAT[(i - 1) + kEmatRow * (j - 1)]; };

  if (START) {
    linear = static_cast<long>(N) * (N + 1) / 2;
    maxstore = static_cast<int>(std::clamp(STORESZ / linear, 1L, static_cast<long>(kHistoryLimit)));
    if (debug) WRITEF(6, "(' MAXIMUM SIZE:',I5)", maxstore);
    NSTORE = 1;
    LASTSTORE = 1;
    START = false;
  } else {
    NSTORE = std::min(NSTORE + 1, maxstore);
    LASTSTORE = LASTSTORE % maxstore + 1;
  }
  const int last = LASTSTORE, nstore = NSTORE;

  for (long i = 0; i < linear; ++i) FHIST[i * maxstore + (last - 1)] = F[i];
  double* err = COMMUT + (last - 1) * linear;
  MAMULT(P, F, err, N, 0.0);
  MAMULT(F, P, err, N, -1.0);

  for (int i = 1; i <= nstore; ++i) {
    const double d = DOT(COMMUT + (i - 1) * linear, err, static_cast<int>(linear));
    emat(last, i) = d;
    emat(i, last) = d;
  }
  for (int i = 1; i <= nstore; ++i) {
    emat(nstore + 1, i) = -1.0;
    emat(i, nstore + 1) = -1.0;
  }
  emat(nstore + 1, nstore + 1) = 0.0;
  const double enew = emat(last, last);
  PL = enew / static_cast<double>(linear);

  // A commutator that vanishes (to far below any precision a density shows) means F and P
  // already commute: the Fock matrix is the self-consistent one and there is nothing to
  // extrapolate; scaling by its norm would divide by zero.
  constexpr double kVanishingError = 1.0e-60;
  if (enew < kVanishingError) return;

  // The block is scaled by the newest error for the inversion only; the history keeps the
  // unscaled products for later calls.
  const double scale = 1.0 / enew;
  for (int i = 1; i <= nstore; ++i)
    for (int j = 1; j <= nstore; ++j) emat(i, j) *= scale;
  if (debug) {
    WRITEF(6, "(' EMAT')");
    for (int i = 1; i <= nstore + 1; ++i) {
      FItems row;
      for (int j = 1; j <= nstore + 1; ++j) row.emplace_back(emat(i, j));
      WRITEF(6, "(6E13.6)", row);
    }
  }
  const int nb = nstore + 1;
  double work[(kHistoryLimit + 1) * (kHistoryLimit + 1)];
  for (int j = 1; j <= nb; ++j)
    for (int i = 1; i <= nb; ++i) work[(i - 1) + nb * (j - 1)] = emat(i, j);
  for (int i = 1; i <= nstore; ++i)
    for (int j = 1; j <= nstore; ++j) emat(i, j) *= enew;

  double det = 0.0;
  OSINV(work, nb, det);
  if (std::fabs(det) < 1.0e-6) {
    START = true;
    return;
  }
  if (nstore < 2) return;

  double coef[kHistoryLimit];
  for (int k = 1; k <= nstore; ++k) coef[k - 1] = -work[(k - 1) + nb * (nb - 1)];
  if (debug) {
    WRITEF(6, "(' EVEC')");
    FItems c;
    for (int k = 0; k < nstore; ++k) c.emplace_back(coef[k]);
    WRITEF(6, "(6F12.6)", c);
    WRITEF(6, "('    LAGRANGIAN MULTIPLIER (ERROR) =',F13.6)", work[(nb - 1) + nb * (nb - 1)]);
  }
  for (long i = 0; i < linear; ++i) {
    double s = 0.0;
    const double* h = FHIST + i * maxstore;
    for (int k = 0; k < nstore; ++k) s += coef[k] * h[k];
    F[i] = s;
  }
}

}  // namespace quelt
