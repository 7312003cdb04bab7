// FOCK2 - adds the two-centre Coulomb and exchange terms to a Fock matrix that holds the
// one-electron matrix (plus any level shift), reading the pair integral list strictly in pair
// order: one block per pair of atoms II > JJ for a molecule, JJ <= II with the self pairs when
// translation vectors exist. The same routine builds the RHF, alpha and beta matrices and serves
// the derivative code.
// Reads  METHPEP.METHIDX, SOLIDS.NTVEC (per job), CALCNO    Writes  F, FOCK2W (per job)
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/state.h"
#include "shared/storage.h"

namespace quelt {
namespace {

constexpr int pairOf(int i, int j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }

// The per-job tables of the pair work: packed offsets, and for (i, j, k, l) in 1..4 with l
// fastest the Coulomb position 10(ij - 1) + kl and the exchange position 10(ik - 1) + jl in a
// pair's 100-integral block, with the 16 Coulomb positions of each packed pair ij.
void buildTables() {
  auto& t = FOCK2W;
  for (int i = 1; i <= t.TRIOFF.size(); ++i) {
    t.TRIOFF(i) = i * (i - 1) / 2;
    t.TRIOFF1(i) = t.TRIOFF(i) + i;
  }
  int q = 1;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= 4; ++k)
        for (int l = 1; l <= 4; ++l, ++q) {
          t.JINDEX(q) = 10 * (pairOf(i, j) - 1) + pairOf(k, l);
          t.KINDEX(q) = 10 * (pairOf(i, k) - 1) + pairOf(j, l);
        }
  for (int i = 1, ij = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j, ++ij)
      for (int k = 1, m = 1; k <= 4; ++k)
        for (int l = 1; l <= 4; ++l, ++m) t.JLIST(m, ij) = 10 * (ij - 1) + pairOf(k, l);
  t.NOTVEC = SOLIDS.NTVEC == 0 ? 1 : 0;
}

inline long pk(int i, int j) { return i >= j ? packedIndex(i, j) : packedIndex(j, i); }

// The pair tables are built once per job.
struct Fock2State {
  int myCalcno = -1;  // CALCNO of the job the tables were built for
};
Fock2State fock2;
const StateReset fock2Reset("FOCK2", Lifetime::Job, [] { fock2 = Fock2State{}; });

// Each atom's 4 x 4 block of the total density, grown to the largest molecule seen.
struct Fock2Work {
  Array1<double> blocks{"FOCK2.blocks"};
};
Fock2Work work;

// The arguments of one Fock build, with their 1-based accessors.
struct FockBuild {
  double* F;
  const double* PTOT;
  const double* P;
  const double* W;
  const double* WJ;
  const double* WK;
  int NATREAL;
  const int* ORBFST;
  const int* ORBMID;
  const int* ORBLST;
  int first(int a) const { return ORBFST[a - 1]; }
  int mid(int a) const { return ORBMID[a - 1]; }
  int last(int a) const { return ORBLST[a - 1]; }
  double& f(int i, int j) const { return F[pk(i, j) - 1]; }
  double pt(int i, int j) const { return PTOT[pk(i, j) - 1]; }
  double ps(int i, int j) const { return P[pk(i, j) - 1]; }
};

void addMindo3Pairs(const FockBuild& b, bool noTvec);
void addPeriodicPairs(const FockBuild& b);
void addMoleculePairs(const FockBuild& b);

}  // namespace

void FOCK2(double* F, const double* PTOT, const double* P, const double* W, const double* WJ, const double* WK,
           int NATREAL, const int* ORBFST, const int* ORBMID, const int* ORBLST) {
  if (newJob(fock2.myCalcno)) buildTables();
  const FockBuild b{F, PTOT, P, W, WJ, WK, NATREAL, ORBFST, ORBMID, ORBLST};
  const bool noTvec = FOCK2W.NOTVEC == 1;
  if (METHPEP.METHIDX == 4)
    addMindo3Pairs(b, noTvec);
  else if (!noTvec)
    addPeriodicPairs(b);
  else
    addMoleculePairs(b);
}

namespace {

// MINDO/3: one Coulomb-type value per pair, its own exchange value for a periodic system.
void addMindo3Pairs(const FockBuild& b, bool noTvec) {
  double* F = b.F;
  const double* PTOT = b.PTOT;
  const double* P = b.P;
  long next = 0;
  for (int ii = 1; ii <= b.NATREAL; ++ii) {
    const int top = noTvec ? ii - 1 : ii;
    for (int jj = 1; jj <= top; ++jj, ++next) {
      const double gJ = noTvec ? b.W[next] : b.WJ[next];
      const double gK = noTvec ? b.W[next] : b.WK[next];
      for (int i = b.first(ii); i <= b.last(ii); ++i)
        for (int j = b.first(jj); j <= b.last(jj); ++j) {
          b.f(i, i) += PTOT[packedIndex(j, j) - 1] * gJ;
          b.f(j, j) += PTOT[packedIndex(i, i) - 1] * gJ;
          // In a self pair both orders of two orbitals of the atom are visited; the element
          // of the lower triangle takes the term from the visit with i >= j, the other order
          // has no element of its own.
          if (i >= j) F[packedIndex(i, j) - 1] -= P[packedIndex(i, j) - 1] * gK;
        }
    }
  }
}

// A solid: every pair JJ <= II, self pairs included, has a block of (ij|kl) over the s and p
// orbitals of both atoms, one Coulomb-type and one exchange-type value per combination. The
// orbitals of II are limited to its s and p orbitals as those of JJ are, since the blocks hold
// no d integrals.
void addPeriodicPairs(const FockBuild& b) {
  long next = 0;
  for (int ii = 1; ii <= b.NATREAL; ++ii)
    for (int jj = 1; jj <= ii; ++jj)
      for (int I = b.first(ii); I <= b.mid(ii); ++I)
        for (int J = b.first(ii); J <= I; ++J)
          for (int K = b.first(jj); K <= b.mid(jj); ++K)
            for (int L = b.first(jj); L <= K; ++L, ++next) {
              const double gJ = b.WJ[next], gK = b.WK[next];
              if (packedIndex(I, J) < packedIndex(K, L)) continue;
              const double AA = (I == J) ? 1.0 : 2.0, BB = (K == L) ? 1.0 : 2.0;
              if (K == I && AA + BB < 2.1) {
                b.f(I, J) += 0.5 * b.pt(K, L) * gJ;
                b.f(K, L) += 0.5 * b.pt(I, J) * gJ;
                continue;
              }
              b.f(I, J) += BB * b.pt(K, L) * gJ;
              b.f(K, L) += AA * b.pt(I, J) * gJ;
              const double E = AA * BB * gK * 0.25;
              if (I >= K) b.f(I, K) -= E * b.ps(J, L);
              if (I >= L) b.f(I, L) -= E * b.ps(J, K);
              if (J >= K) b.f(J, K) -= E * b.ps(I, L);
              if (J >= L) b.f(J, L) -= E * b.ps(I, K);
            }
}

// The ten integrals (ij|ss) between the packed s-p pairs of a heavy atom, whose orbitals start
// at h, and the s orbital s of a light atom.
void addHeavyLightPair(const FockBuild& b, int h, int s, const double* w) {
  const double pss = b.pt(s, s);
  double sum = 0.0;
  for (int i = 0, ij = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j, ++ij) {
      b.f(h + i, h + j) += w[ij] * pss;
      sum += (i == j ? 1.0 : 2.0) * b.pt(h + i, h + j) * w[ij];
    }
  b.f(s, s) += sum;
  for (int i = 0; i < 4; ++i) {
    double x = 0.0;
    for (int k = 0; k < 4; ++k) x += b.ps(h + k, s) * w[pairOf(i + 1, k + 1) - 1];
    b.f(h + i, s) -= x;
  }
}

// Molecules: pair by pair, the integral list holds 100 values for two heavy atoms, 10 for a
// heavy and a light one and 1 for two light ones; a pair with an atom without orbitals has
// none.
void addMoleculePairs(const FockBuild& b) {
  const auto& tab = FOCK2W;
  const int nat = b.NATREAL;
  // Each heavy atom's 4 x 4 block of the total density, both triangles, rows first.
  Array1<double>& blocks = work.blocks;
  if (blocks.size() < 16 * nat) blocks.resize(16 * nat);
  for (int a = 1; a <= nat; ++a) {
    if (b.last(a) - b.first(a) + 1 < 4) continue;
    double* block = blocks.raw() + 16 * (a - 1);
    const int o = b.first(a);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) block[4 * i + j] = b.pt(o + i, o + j);
  }
  const double* w = b.W;
  for (int ii = 1; ii <= nat; ++ii) {
    const int ia = b.first(ii), na = b.last(ii) - ia + 1;
    for (int jj = 1; jj < ii; ++jj) {
      const int ja = b.first(jj), nb = b.last(jj) - ja + 1;
      if (na >= 4 && nb >= 4) {
        JAB(ia, ja, tab.JINDEX.raw(), tab.JLIST.raw(), blocks.raw() + 16 * (ii - 1), blocks.raw() + 16 * (jj - 1), w,
            b.F);
        double pk4[16];
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) pk4[4 * i + j] = b.ps(ia + i, ja + j);
        KAB(ia, ja, pk4, w, tab.KINDEX.raw(), b.F);
        w += 100;
      } else if (na >= 4 && nb == 1) {
        addHeavyLightPair(b, ia, ja, w);
        w += 10;
      } else if (na == 1 && nb >= 4) {
        addHeavyLightPair(b, ja, ia, w);
        w += 10;
      } else if (na == 1 && nb == 1) {
        const double g = *w;
        b.f(ia, ia) += b.pt(ja, ja) * g;
        b.f(ja, ja) += b.pt(ia, ia) * g;
        b.f(ia, ja) -= b.ps(ia, ja) * g;
        w += 1;
      }
    }
  }
}

}  // namespace

}  // namespace quelt
