// BRLZON - band curves of a polymer across half the Brillouin zone. The chain is a row of
// identical unit cells; the real symmetric matrix of the whole chain (the Fock matrix for the
// electronic bands, the mass-weighted force constants for the phonons) is folded at each k into
// the Hermitian matrix of one cell, whose eigenvalues are the bands at that k. Electronic bands
// go on to their density of states; phonon bands end the run once printed.
// Reads  F as passed, KEYLINE and MOLSPEC.NATREAL for the request    Writes  FSQ, H, W, BANDS as passed
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kPi = 3.14159265358979;
// Eigenvalues of the mass-weighted force constants (millidyne/angstrom/amu) to wavenumbers.
constexpr double kDynePerMillidyne = 1.0E5;
constexpr double kAvogadro = 6.023E23;
constexpr double kLightSpeed = 2.998E10;  // cm/s
constexpr int kDosBins = 500;

void foldCell(const double* FSQ, int N, std::complex<float>* H, int NCELL, double k);
void printBands(const double* BANDS, int NCELL, int NK, double STEP, int MODE);

}  // namespace

int bandKPoints(double STEP) { return static_cast<int>(0.5 / STEP + 1.0); }

void checkBandRequest(double STEP, int NCELL, long CAPACITY) {
  if (!(STEP > 0.0 && STEP <= 0.5)) {
    WRITEF(6, "(//,A,/,A,G12.5)", " THE STEP IN K AFTER K= MUST LIE ABOVE 0 AND NOT ABOVE 0.5,",
           " THE VALUE GIVEN WAS", STEP);
    STOP("band structure: step in k outside (0, 0.5]");
  }
  // In reals first: a tiny step asks for more k-points than an integer holds.
  const double wanted = std::floor(0.5 / STEP + 1.0) * NCELL;
  if (wanted > static_cast<double>(CAPACITY)) {
    const long points = wanted < 1.0E15 ? static_cast<long>(wanted) : 999999999999999L;
    WRITEF(6, "(//,A,I8,A,/,A,I8)", " THE BAND STRUCTURE NEEDS", points, " BAND VALUES (BANDS TIMES K-POINTS),",
           " MORE THAN THE ROOM OF", CAPACITY);
    STOP("band structure: more band values than the band storage holds");
  }
}

int bandCellAtoms(int K) {
  const int nat = MOLSPEC.NATREAL;
  const std::string rest = KEYLINE.substr(static_cast<std::size_t>(K - 1));
  const int comma = INDEX(rest, ",");
  const double value = comma == 0 ? 0.0 : READA(KEYLINE, K + comma - 1);
  if (comma == 0 || !(value >= 0.5 && value < nat + 0.5)) {
    WRITEF(6, "(//,A,/,A,I5)", " K= MUST BE FOLLOWED BY A COMMA AND THE NUMBER OF ATOMS IN THE UNIT CELL,",
           " A WHOLE NUMBER FROM 1 TO", nat);
    STOP("band structure: no valid atom count of the unit cell after K=");
  }
  return static_cast<int>(std::lround(value));
}

void bandStructure(const double* F, int N, int NCELL, double STEP, int MODE, double* FSQ, double* BANDS, long BANDCAP) {
  checkBandRequest(STEP, NCELL, BANDCAP);
  std::vector<std::complex<float>> h(static_cast<std::size_t>(NCELL) * NCELL);
  std::vector<float> w(static_cast<std::size_t>(NCELL));
  BRLZON(F, FSQ, N, h.data(), w.data(), BANDS, NCELL, STEP, MODE);
}

void BRLZON(const double* F, double* FSQ, int N, std::complex<float>* H, float* W, double* BANDS, int NCELL,
            double STEP, int MODE) {
  const int nk = bandKPoints(STEP);
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= i; ++j)
      FSQ[static_cast<std::size_t>(j - 1) * N + (i - 1)] = FSQ[static_cast<std::size_t>(i - 1) * N + (j - 1)] =
          F[packedIndex(i, j) - 1];

  // The eigenvectors are not wanted; CDIAG still needs their room.
  std::vector<std::complex<float>> vectors(static_cast<std::size_t>(NCELL) * NCELL);
  double emin = 1.0E6, emax = -1.0E6;
  for (int ik = 1; ik <= nk; ++ik) {
    foldCell(FSQ, N, H, NCELL, (ik - 1) * STEP);
    CDIAG(H, W, vectors.data(), NCELL, 0);
    for (int b = 1; b <= NCELL; ++b) {
      const double e = W[b - 1];
      double value = e;
      if (MODE == 1)
        value = std::copysign(std::sqrt(std::fabs(e) * kDynePerMillidyne * kAvogadro) / (2.0 * kPi * kLightSpeed), e);
      BANDS[static_cast<std::size_t>(ik - 1) * NCELL + (b - 1)] = value;
      emin = std::min(emin, value);
      emax = std::max(emax, value);
    }
  }

  printBands(BANDS, NCELL, nk, STEP, MODE);
  if (MODE == 1) STOP("phonon bands printed");
  std::vector<double> dos(kDosBins);
  DOFS(BANDS, NCELL, nk, dos.data(), kDosBins, emin, emax);
}

namespace {

// H(j, i), i <= j over the first cell: the sum over the cells L of exp(i 2 pi k L) times the
// element between orbital j of cell L and orbital i of the first cell. Cells beyond the middle of
// the chain are the neighbours on the other side (L - cells), which only changes the phase.
void foldCell(const double* FSQ, int N, std::complex<float>* H, int NCELL, double k) {
  const int cells = N / NCELL;
  std::fill(H, H + static_cast<std::size_t>(NCELL) * NCELL, std::complex<float>(0.0F, 0.0F));
  for (int L = 0; L < cells; ++L) {
    const int lPhase = L > cells / 2 ? L - cells : L;
    const std::complex<float> phase(std::polar(1.0, 2.0 * kPi * k * lPhase));
    for (int i = 1; i <= NCELL; ++i) {
      const double* column = FSQ + static_cast<std::size_t>(i - 1) * N + static_cast<std::size_t>(L) * NCELL;
      std::complex<float>* h = H + static_cast<std::size_t>(i - 1) * NCELL;
      for (int j = i; j <= NCELL; ++j) h[j - 1] += phase * static_cast<float>(column[j - 1]);
    }
  }
}

void printBands(const double* BANDS, int NCELL, int NK, double STEP, int MODE) {
  const bool phonons = MODE == 1;
  // The F6.3 of the title line has no item: the record ends before it.
  WRITEF(6, "(//,A,F6.3,/)",
         phonons ? " FREQUENCIES IN CM(-1) FOR PHONON SPECTRUM ACROSS BRILLOUIN ZONE"
                 : " ENERGIES (IN EV) OF ELECTRONIC BANDS IN BAND STRUCTURE");
  for (int b = 1; b <= NCELL; ++b) {
    if (phonons)
      WRITEF(6, "(/,A,I4,/)", "  BAND:", b);
    else
      WRITEF(6, "(A,/,A,I4,/,A)", "  .", "  CURVE", b, "CURVE DATA ARE");
    FItems pairs;
    for (int ik = 1; ik <= NK; ++ik) {
      pairs.emplace_back((ik - 1) * STEP);
      pairs.emplace_back(BANDS[static_cast<std::size_t>(ik - 1) * NCELL + (b - 1)]);
    }
    WRITEF(6, phonons ? "(6(F6.3,F7.1))" : "(6(F6.3,F7.2))", pairs);
  }
}

}  // namespace

void DOFS(double* BANDS, int NBAND, int NK, double* DOS, int NBIN, double EMIN, double EMAX) {
  std::fill(DOS, DOS + NBIN, 0.0);
  // Bands that are all one value still get a histogram: a window of 1 eV around it.
  if (!(EMAX > EMIN)) {
    EMIN -= 0.5;
    EMAX += 0.5;
  }
  const double range = EMAX - EMIN;
  // Positions on the bin axis: [EMIN, EMAX] onto [0, NBIN], bin b covering [b - 1, b); a value
  // outside the range is marked unusable with a negative position.
  const long values = static_cast<long>(NBAND) * NK;
  for (long v = 0; v < values; ++v) {
    const double e = BANDS[v];
    BANDS[v] = e < EMIN || e > EMAX ? -1.0 : (e - EMIN) * NBIN / range;
  }
  auto bin = [NBIN](double x) { return std::min(static_cast<int>(x) + 1, NBIN); };
  // Each segment of a band curve spreads a unit weight evenly over the energies it crosses.
  for (int b = 0; b < NBAND; ++b)
    for (int ik = 1; ik < NK; ++ik) {
      double x1 = BANDS[static_cast<std::size_t>(ik - 1) * NBAND + b];
      double x2 = BANDS[static_cast<std::size_t>(ik) * NBAND + b];
      if (x1 < 0.0 || x2 < 0.0) continue;
      if (x1 > x2) std::swap(x1, x2);
      const int b1 = bin(x1), b2 = bin(x2);
      if (b1 == b2) {
        DOS[b1 - 1] += 1.0;
        continue;
      }
      const double w = 1.0 / (x2 - x1 + 1.0E-12);
      DOS[b1 - 1] += w * (b1 - x1);
      for (int m = b1 + 1; m < b2; ++m) DOS[m - 1] += w;
      DOS[b2 - 1] += w * (x2 - (b2 - 1));
    }
  const double scale = NBIN / ((NK - 1) * range);
  WRITEF(6, "(A)", " NORMALIZED DENSITY OF STATES");
  for (int i = 1; i <= NBIN; ++i) {
    DOS[i - 1] *= scale;
    WRITEF(6, "(F9.2,F12.6)", EMIN + (i - 0.5) * range / NBIN, DOS[i - 1]);
  }
}

}  // namespace quelt
