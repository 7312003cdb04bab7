// FREQCY - vibrational frequencies and normal modes from the Cartesian force-constant matrix:
// mass-weights it, adds the projectors of the trivial motions, diagonalises, folds the shifted
// trivial eigenvalues back near zero and converts to wavenumbers, reduced masses and travels.
// The matrix arrives at half scale; the weights 1.4142136 / sqrt(mass) restore the full
// constants. For a polymer with " K=" the phonon bands are wanted instead.
// Reads  MOLSPEC.NATREAL, ISOMASS, KEYLINE    Writes  the listing (phonons, a massless atom)
#include <cmath>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kRootTwo = 1.4142136;               // numerator of the mass weights
constexpr double kDynePerMillidyne = 1.0E5;          // millidyne/angstrom to dyne/cm
constexpr double kAvogadro = 6.023E23;               // grams per amu, inverse
constexpr double kInverseTwoPiC = 5.308703905653088E-12;  // 1 / (2 pi c), s cm-1
constexpr double kTravel = 0.0063024;
constexpr double kLargestReducedMass = 100.0;

// Work space sized once for the largest molecule of the size set: the packed copy of the
// matrix in dyne/cm and the mass weights.
struct FreqcyWork {
  std::vector<double> copyS, weightW;  // the packed matrix in dyne/cm, the mass weights
};
FreqcyWork work;
const StateReset workReset("FREQCY", Lifetime::Run, [] { work = FreqcyWork{}; });

void sizeWorkSpace() {
  if (!work.weightW.empty()) return;
  const long v = SIZES.variables;
  work.copyS.resize(static_cast<std::size_t>(v * (v + 1) / 2));
  work.weightW.resize(static_cast<std::size_t>(v));
}

// Every atom needs a mass for the weights; a massless one (a point charge, an element without
// a mass) would divide by zero, so the run stops with the atom named.
void checkMasses(int natreal) {
  for (int a = 1; a <= natreal; ++a)
    if (!(ISOMASS(a) >= 1.0E-20)) {
      WRITEF(6, "(//10X,'ATOM',I4,' HAS NO MASS, SO ITS VIBRATIONS CANNOT BE CALCULATED')", a);
      STOP("atom without mass");
    }
}

}  // namespace

void FREQCY(double* FCMAT, double* FREQ, double* NORMCO, double* RMASS, double* TRAVEL, bool FREQFLAG) {
  const int natreal = MOLSPEC.NATREAL;
  const int n = 3 * natreal;
  checkMasses(natreal);
  sizeWorkSpace();
  double* W = work.weightW.data() - 1;  // W[1..n]
  double* S = work.copyS.data() - 1;    // S[1..n(n+1)/2]
  for (int a = 1; a <= natreal; ++a)
    for (int k = 1; k <= 3; ++k) W[3 * (a - 1) + k] = kRootTwo / std::sqrt(ISOMASS(a));

  for (int i = 1, l = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j, ++l) {
      S[l] = kDynePerMillidyne * FCMAT[l - 1];
      FCMAT[l - 1] = W[i] * FCMAT[l - 1] * W[j];
    }

  if (hasKey(KEYLINE, " K=")) {
    // Phonon bands of the polymer; the run ends once they are printed.
    const int at = INDEX(KEYLINE, " K=");
    const double step = READA(KEYLINE, at);
    bandStructure(FCMAT, n, 3 * bandCellAtoms(at), step, 1, HESS1.raw(), HESS3.raw(), HESS3.size());
  }

  double shift[6];
  FRAME(FCMAT, natreal, 1, shift);
  RSP(FCMAT, n, n, FREQ, NORMCO);

  auto vec = [&](int j, int i) -> double& { return NORMCO[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };
  for (int i = 1; i <= n; ++i) {
    // The shifts are multiples of 100 above 400: subtracting whole hundreds brings the trivial
    // modes back near zero and leaves genuine eigenvalues below 50 in magnitude alone.
    double e = FREQ[i - 1];
    const double k = std::trunc((e + 50.0) * (-0.01));
    e = (e + 100.0 * k) * kDynePerMillidyne;

    double q = 0.0;
    for (int j = 1; j <= n; ++j) {
      double row = 0.0;
      for (int m = 1; m <= n; ++m) row += S[j >= m ? packedIndex(j, m) : packedIndex(m, j)] * vec(m, i);
      q += vec(j, i) * row;
    }
    const double q2 = 2.0 * q;

    double rm = std::fabs(q * 1.0E-20) < std::fabs(e) ? q / e : 0.0;
    if (rm < 0.0 || rm > kLargestReducedMass) rm = 0.0;
    RMASS[i - 1] = rm;

    const double f = std::sqrt(kAvogadro * std::fabs(e)) * kInverseTwoPiC;
    FREQ[i - 1] = e < 0.0 ? -f : f;

    double t = std::fabs(FREQ[i - 1]) < std::fabs(q2 * 1.0E20) ? std::sqrt(std::fabs(FREQ[i - 1] / (q2 * 1.0E-5))) : 0.0;
    t *= kTravel;
    if (t > 1.0) t = 0.0;
    TRAVEL[i - 1] = t;
  }

  if (FREQFLAG) {
    for (int i = 1; i <= n; ++i) {
      double total = 0.0;
      for (int a = 1; a <= natreal; ++a) {
        double r2 = 0.0;
        for (int k = 1; k <= 3; ++k) {
          const int j = 3 * (a - 1) + k;
          vec(j, i) *= W[j];
          r2 += vec(j, i) * vec(j, i);
        }
        total += std::sqrt(r2);
      }
      const double scale = 1.0 / std::sqrt(total);
      for (int j = 1; j <= n; ++j) vec(j, i) *= scale;
    }
    for (long l = 1; l <= static_cast<long>(n) * (n + 1) / 2; ++l) FCMAT[l - 1] = S[l] * 1.0E-5;
  } else {
    for (int i = 1, l = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j, ++l) FCMAT[l - 1] = W[i] * S[l] * W[j] * 1.0E-5;
  }
}

}  // namespace quelt
