// SWAP - level following for "FILL": keeps one chosen orbital doubly occupied from iteration to
// iteration by finding it again through its overlap with the orbital chosen at the start, and
// moving it to the highest doubly occupied position when it has risen among the virtual ones.
// Reads  C as passed, CALCNO    Writes  C as passed, FILLMO, SWAPW (the reference orbital)
#include <cmath>
#include <cstddef>
#include <utility>

#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

constexpr const char* kCaution = "(/,' CAUTION !!! SUM IN SWAP VERY SMALL, SUMMAX =',F10.5,' JFILL=',I3)";
constexpr const char* kNoSuchOrbital = "(/,' FILL =',I6,' IS NOT AN ORBITAL: IT MUST LIE BETWEEN 1 AND',I6)";
constexpr double kStillSame = 0.7071;  // |overlap| above 1/sqrt(2): the same orbital

// The orbital followed is this job's own.
struct SwapState {
  int referenceJob = -1;  // CALCNO of the job whose reference orbital SWAPW holds
};
SwapState swap;
const StateReset swapReset("SWAP", Lifetime::Job, [] { swap = SwapState{}; });

}  // namespace

void SWAP(double* C, int MDIM, int N, int NOCCUP, int& FILLMO) {
  auto& ref = SWAPW.SWAPV1;
  const std::size_t ld = static_cast<std::size_t>(MDIM);
  auto column = [&](int k) { return C + static_cast<std::size_t>(k - 1) * ld; };

  // A negative value starts following orbital |FILLMO|; a positive one is only valid once that
  // has happened in this job. Anything else comes from a FILL value that names no orbital (zero,
  // negative or beyond the orbitals), which would read outside the eigenvector matrix or
  // compare against a reference never stored: refuse it.
  const bool starting = FILLMO < 0;
  const int wanted = starting ? -FILLMO : FILLMO;
  if (wanted < 1 || wanted > N || (!starting && swap.referenceJob != CALCNO)) {
    WRITEF(6, kNoSuchOrbital, -FILLMO, N);
    STOP("FILL names no orbital");
  }
  ref.check(1, N);
  SWAPW.SWAPV2.check(1, N);

  if (starting) {
    FILLMO = wanted;
    const double* c = column(FILLMO);
    for (int i = 1; i <= N; ++i) {
      SWAPW.SWAPV1(i) = c[i - 1];
      SWAPW.SWAPV2(i) = c[i - 1];
    }
    swap.referenceJob = CALCNO;
    return;
  }

  auto overlap = [&](int k) { return std::fabs(DOT(column(k), ref.raw(), N)); };
  if (!(overlap(FILLMO) > kStillSame)) {
    int found = 0, best = 1;
    double sumMax = -1.0;
    for (int k = 1; k <= N; ++k) {
      const double s = overlap(k);
      if (s > kStillSame) {
        found = k;
        break;
      }
      if (s > sumMax) sumMax = s, best = k;
    }
    if (found == 0) {
      WRITEF(6, kCaution, sumMax, best);
      found = best;
    }
    FILLMO = found;
  }

  // The followed orbital takes the highest doubly occupied position; its eigenvalue stays where
  // it was, and the reference is not renewed, so slow drift cannot carry the choice away.
  if (FILLMO > NOCCUP && NOCCUP >= 1) {
    double* a = column(FILLMO);
    double* b = column(NOCCUP);
    for (int i = 0; i < N; ++i) std::swap(a[i], b[i]);
  }
}

}  // namespace quelt
