// ANAVIB - describes every genuine vibration by the bonded atom pairs that carry its energy:
// per pair the share of the mode's energy, the share of its frequency that the pair alone
// would give and how much of the pair's relative motion runs along the bond, beside the mode's
// frequency, transition dipole, travel and reduced mass.
// Reads  MOLSPEC (NATREAL, ATNUM), ELEMTAB.ELSYM    Writes  FOCKM.FALPHA (pair energies), the listing
#include <cmath>

#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kFrequencyCut = 50.0;  // cm-1; slower modes are translations and rotations
constexpr double kBondFactor = 1.5;
constexpr int kPairsExamined = 10;
constexpr int kPageLines = 52;

// Covalent radii by element code, angstrom, held in single precision; 1.45 from code 85 on.
constexpr float kRadius[107] = {
    0.32f, 0.93f, 1.23f, 0.90f, 0.82f, 0.77f, 0.75f, 0.73f, 0.72f, 0.71f,  //  1-10
    1.54f, 1.36f, 1.18f, 1.11f, 1.06f, 1.02f, 0.99f, 0.98f, 2.03f, 1.74f,  // 11-20
    1.44f, 1.32f, 1.22f, 1.18f, 1.17f, 1.17f, 1.16f, 1.15f, 1.17f, 1.25f,  // 21-30
    1.26f, 1.22f, 1.20f, 1.16f, 1.14f, 1.12f, 2.16f, 1.91f, 1.62f, 1.45f,  // 31-40
    1.34f, 1.30f, 1.27f, 1.25f, 1.25f, 1.28f, 1.34f, 1.48f, 1.44f, 1.41f,  // 41-50
    1.40f, 1.36f, 1.33f, 1.31f, 2.35f, 1.98f, 1.69f, 1.65f, 1.65f, 1.64f,  // 51-60
    1.63f, 1.62f, 1.85f, 1.61f, 1.59f, 1.59f, 1.58f, 1.57f, 1.56f, 1.74f,  // 61-70
    1.56f, 1.44f, 1.34f, 1.30f, 1.28f, 1.26f, 1.27f, 1.30f, 1.34f, 1.49f,  // 71-80
    1.48f, 1.47f, 1.46f, 1.46f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f,  // 81-90
    1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f,  // 91-100
    1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f, 1.45f};                        // 101-107

// What the description of the vibrations reads, shared by its phases.
struct Vibrations {
  const double* CARTXYZ;  // (3, nat), angstrom
  const double* FREQ;
  const double* DIPT;
  const double* NORMCO;   // (n, n), one mode per column
  double* R;              // packed pair distances
  const double* F;        // packed mass-weighted force constants
  const double* TRAVEL;
  const double* RMASS;
  int nat = 0, n = 0;
  long npairs = 0;
  double* E = nullptr;    // E[1..npairs]: the pair energies of the current mode (FOCKM.FALPHA)
  double xyz(int k, int a) const { return CARTXYZ[3 * (a - 1) + (k - 1)]; }
  double fc(int p, int q) const { return F[(p >= q ? packedIndex(p, q) : packedIndex(q, p)) - 1]; }
  const double* mode(int m) const { return NORMCO + static_cast<std::size_t>(m - 1) * n; }
};

long pairIndex(int i, int j) { return static_cast<long>(i - 1) * (i - 2) / 2 + j; }

// The leading pairs of a mode, largest energies first, with their energies.
struct Leaders {
  long picked[kPairsExamined];
  double value[kPairsExamined];
  int count = 0;
};

void measurePairs(Vibrations& v);
double pairEnergies(Vibrations& v, int mode);
Leaders leadingPairs(Vibrations& v);
int printMode(const Vibrations& v, int mode, const Leaders& leaders, double total);

}  // namespace

void ANAVIB(const double* CARTXYZ, const double* FREQ, const double* DIPT, int& N, const double* NORMCO, double* R,
            const double* F, const double* TRAVEL, const double* RMASS) {
  Vibrations v{CARTXYZ, FREQ, DIPT, NORMCO, R, F, TRAVEL, RMASS};
  v.nat = MOLSPEC.NATREAL;
  N = 3 * v.nat;
  v.n = N;
  v.npairs = static_cast<long>(v.nat) * (v.nat - 1) / 2;
  FOCKM.FALPHA.check(1, static_cast<int>(v.npairs));
  v.E = FOCKM.FALPHA.raw() - 1;
  measurePairs(v);

  WRITEF(6, "('1',//10X,'DESCRIPTION OF VIBRATIONS',/)");
  int lines = 0;
  for (int mode = 1; mode <= v.n; ++mode) {
    if (std::fabs(FREQ[mode - 1]) < kFrequencyCut) continue;
    const double total = pairEnergies(v, mode);
    const Leaders leaders = leadingPairs(v);
    lines += printMode(v, mode, leaders, total) + 6;
    if (lines > kPageLines) {
      lines = 0;
      WRITEF(6, "('1')");
    }
  }
}

namespace {

void measurePairs(Vibrations& v) {
  for (int i = 2; i <= v.nat; ++i)
    for (int j = 1; j < i; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k) s += (v.xyz(k, i) - v.xyz(k, j)) * (v.xyz(k, i) - v.xyz(k, j));
      v.R[pairIndex(i, j) - 1] = std::sqrt(s) + 1.0E-10;
    }
}

// The energy of the mode in each bonded pair, c_A' F_AB c_B summed over the pair's blocks;
// returns their total.
double pairEnergies(Vibrations& v, int mode) {
  const double* c = v.mode(mode);
  auto blockEnergy = [&](int a, int b) {
    double s = 0.0;
    for (int k = 1; k <= 3; ++k)
      for (int m = 1; m <= 3; ++m) {
        const int p = 3 * (a - 1) + k, q = 3 * (b - 1) + m;
        s += c[p - 1] * v.fc(p, q) * c[q - 1];
      }
    return s;
  };
  double total = 0.0;
  for (int i = 2; i <= v.nat; ++i)
    for (int j = 1; j < i; ++j) {
      double e = 0.0;
      const int ci = MOLSPEC.ATNUM(i), cj = MOLSPEC.ATNUM(j);
      const double bond = kBondFactor * (static_cast<double>(kRadius[ci - 1]) + static_cast<double>(kRadius[cj - 1]));
      if (v.R[pairIndex(i, j) - 1] < bond) e = blockEnergy(i, i) + 2.0 * blockEnergy(i, j) + blockEnergy(j, j);
      v.E[pairIndex(i, j)] = e;
      total += e;
    }
  return total;
}

// The leading pairs. A picked entry drops to -1.0E-5 and is not picked again: taken again, it
// would count as a pair of its own and, when the bonded energies are all but zero, print as a
// huge share. With fewer pairs than examined the search ends when all are taken.
Leaders leadingPairs(Vibrations& v) {
  Leaders t;
  auto taken = [&](long l) {
    for (int m = 0; m < t.count; ++m)
      if (t.picked[m] == l) return true;
    return false;
  };
  for (int k = 0; k < kPairsExamined && t.count < v.npairs; ++k) {
    long best = 0;
    for (long l = 1; l <= v.npairs; ++l)
      if (!taken(l) && (best == 0 || std::fabs(v.E[l]) > std::fabs(v.E[best]))) best = l;
    t.picked[t.count] = best;
    t.value[t.count] = v.E[best];
    ++t.count;
    v.E[best] = -1.0E-5;
  }
  return t;
}

// The mode's block: the leading pairs with a share worth showing, the first four lines carrying
// the frequency, transition dipole, travel and reduced mass (printed alone when fewer pairs
// show). Returns the pair lines beyond the first four.
int printMode(const Vibrations& v, int mode, const Leaders& leaders, double total) {
  const double* c = v.mode(mode);
  const double s = 1.0 / (total + 1.0E-8);
  int printed = 0, extra = 0;
  for (int k = 1; k <= leaders.count; ++k) {
    const long idx = leaders.picked[k - 1];
    int i = 2;
    while (static_cast<long>(i) * (i - 1) / 2 < idx) ++i;
    const int j = static_cast<int>(idx - static_cast<long>(i - 1) * (i - 2) / 2);
    const double e = leaders.value[k - 1];
    const double p = e * s * 100.0;
    if (!(std::fabs(p) > 10.0 || (k < 5 && std::fabs(p) > 0.10000000149011612))) continue;

    double d[3], dd = 0.0, along = 0.0;
    for (int m = 1; m <= 3; ++m) {
      d[m - 1] = c[3 * (i - 1) + m - 1] - c[3 * (j - 1) + m - 1];
      dd += d[m - 1] * d[m - 1];
      along += (v.xyz(m, j) - v.xyz(m, i)) * d[m - 1];
    }
    const double ratio = along / (v.R[idx - 1] * std::sqrt(dd + 1.0E-30));
    const double radial = ratio * ratio * 100.0;
    const std::string& si = ELEMTAB.ELSYM(MOLSPEC.ATNUM(i));
    const std::string& sj = ELEMTAB.ELSYM(MOLSPEC.ATNUM(j));
    ++printed;
    if (printed == 1) {
      // A pair with a negative energy (possible in an imaginary mode) would alone give an
      // imaginary frequency: its share carries the sign, as imaginary frequencies do.
      const double root = std::sqrt(std::fabs(e) * 6.023E28);
      double q = (e < 0.0 ? -root : root) * 5.308708389741103E-10 / v.FREQ[mode - 1];
      q = std::fmax(-99.9, std::fmin(999.9, q));
      WRITEF(6, "(/,' VIBRATION',I4,'            ATOM PAIR  ','    ENERGY CONTRIBUTION              RADIAL')", mode);
      WRITEF(6, "(' FREQ.   ',F9.2,6X,1A2,I2,               ' -- ',A2,I2, '         ',F6.1,'% (',F5.1,'%)',F18.1      ,'%')",
             v.FREQ[mode - 1], si, i, sj, j, p, q, radial);
    } else if (printed == 2) {
      WRITEF(6, "(' T-DIPOLE',F9.4,6X,1A2,I2,               ' -- ',A2,I2, '         ',F6.1,'%',F27.1,'%')",
             v.DIPT[mode - 1], si, i, sj, j, p, radial);
    } else if (printed == 3) {
      WRITEF(6, "(' TRAVEL  ',F9.4,6X,1A2,I2,               ' -- ',A2,I2, '         ',F6.1,'%',F27.1,'%')",
             v.TRAVEL[mode - 1], si, i, sj, j, p, radial);
    } else if (printed == 4) {
      WRITEF(6, "(' RED. MASS',F8.4,6X,1A2,I2,              ' -- ',A2,I2, '         ',F6.1,'%',F27.1,'%')",
             v.RMASS[mode - 1], si, i, sj, j, p, radial);
    } else {
      WRITEF(6, "('                        ',1A2,I2,        ' -- ',A2,I2, '         ',F6.1,'%',F27.1,'%')", si, i, sj,
             j, p, radial);
      ++extra;
    }
  }
  if (printed < 1) {
    WRITEF(6, "(/,' VIBRATION',I4)", mode);
    WRITEF(6, "(  ' FREQ.    ',F8.2)", v.FREQ[mode - 1]);
  }
  if (printed < 2) WRITEF(6, "(  ' T-DIPOLE ',F8.4)", v.DIPT[mode - 1]);
  if (printed < 3) WRITEF(6, "(  ' TRAVEL   ',F8.4)", v.TRAVEL[mode - 1]);
  if (printed < 4) WRITEF(6, "(  ' RED. MASS',F8.4)", v.RMASS[mode - 1]);
  return extra;
}

}  // namespace
}  // namespace quelt
