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

}  // namespace

void FOCK2(double* F, const double* PTOT, const double* P, const double* W, const double* WJ, const double* WK,
           int NATREAL, const int* ORBFST, const int* ORBMID, const int* ORBLST) {
  if (newJob(fock2.myCalcno)) buildTables();
  const auto& tab = FOCK2W;
  const bool noTvec = tab.NOTVEC == 1;

  auto first = [&](int a) { return ORBFST[a - 1]; };
  auto mid = [&](int a) { return ORBMID[a - 1]; };
  auto last = [&](int a) { return ORBLST[a - 1]; };
  auto f = [&](int i, int j) -> double& { return F[pk(i, j) - 1]; };
  auto pt = [&](int i, int j) { return PTOT[pk(i, j) - 1]; };
  auto ps = [&](int i, int j) { return P[pk(i, j) - 1]; };

  if (METHPEP.METHIDX == 4) {
    // One Coulomb-type value per pair, its own exchange value for a periodic system.
    long next = 0;
    for (int ii = 1; ii <= NATREAL; ++ii) {
      const int top = noTvec ? ii - 1 : ii;
      for (int jj = 1; jj <= top; ++jj, ++next) {
        const double gJ = noTvec ? W[next] : WJ[next];
        const double gK = noTvec ? W[next] : WK[next];
        for (int i = first(ii); i <= last(ii); ++i)
          for (int j = first(jj); j <= last(jj); ++j) {
            f(i, i) += PTOT[packedIndex(j, j) - 1] * gJ;
            f(j, j) += PTOT[packedIndex(i, i) - 1] * gJ;
            // In a self pair both orders of two orbitals of the atom are visited; the element
            // of the lower triangle takes the term from the visit with i >= j, the other order
            // has no element of its own.
            if (i >= j) F[packedIndex(i, j) - 1] -= P[packedIndex(i, j) - 1] * gK;
          }
      }
    }
    return;
  }

  if (!noTvec) {
    // Every pair JJ <= II, self pairs included, has a block of (ij|kl) over the s and p
    // orbitals of both atoms: one Coulomb-type and one exchange-type value per combination.
    // The orbitals of II are limited to its s and p orbitals as those of JJ are, since the
    // blocks hold no d integrals.
    long next = 0;
    for (int ii = 1; ii <= NATREAL; ++ii)
      for (int jj = 1; jj <= ii; ++jj)
        for (int I = first(ii); I <= mid(ii); ++I)
          for (int J = first(ii); J <= I; ++J)
            for (int K = first(jj); K <= mid(jj); ++K)
              for (int L = first(jj); L <= K; ++L, ++next) {
                const double gJ = WJ[next], gK = WK[next];
                if (packedIndex(I, J) < packedIndex(K, L)) continue;
                const double AA = (I == J) ? 1.0 : 2.0, BB = (K == L) ? 1.0 : 2.0;
                if (K == I && AA + BB < 2.1) {
                  f(I, J) += 0.5 * pt(K, L) * gJ;
                  f(K, L) += 0.5 * pt(I, J) * gJ;
                  continue;
                }
                f(I, J) += BB * pt(K, L) * gJ;
                f(K, L) += AA * pt(I, J) * gJ;
                const double E = AA * BB * gK * 0.25;
                if (I >= K) f(I, K) -= E * ps(J, L);
                if (I >= L) f(I, L) -= E * ps(J, K);
                if (J >= K) f(J, K) -= E * ps(I, L);
                if (J >= L) f(J, L) -= E * ps(I, K);
              }
    return;
  }

  // Molecules. Each atom's 4 x 4 block of the total density, both triangles, rows first.
  Array1<double>& blocks = work.blocks;
  if (blocks.size() < 16 * NATREAL) blocks.resize(16 * NATREAL);
  for (int a = 1; a <= NATREAL; ++a) {
    if (last(a) - first(a) + 1 < 4) continue;
    double* b = blocks.raw() + 16 * (a - 1);
    const int o = first(a);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) b[4 * i + j] = pt(o + i, o + j);
  }
  const double* w = W;
  for (int ii = 1; ii <= NATREAL; ++ii) {
    const int ia = first(ii), na = last(ii) - ia + 1;
    for (int jj = 1; jj < ii; ++jj) {
      const int ja = first(jj), nb = last(jj) - ja + 1;
      if (na >= 4 && nb >= 4) {
        JAB(ia, ja, tab.JINDEX.raw(), tab.JLIST.raw(), blocks.raw() + 16 * (ii - 1), blocks.raw() + 16 * (jj - 1), w, F);
        double pk4[16];
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) pk4[4 * i + j] = ps(ia + i, ja + j);
        KAB(ia, ja, pk4, w, tab.KINDEX.raw(), F);
        w += 100;
      } else if (na >= 4 && nb == 1) {
        // The ten integrals (ij|ss) over II's packed pairs.
        const int s = ja;
        const double pss = pt(s, s);
        double sum = 0.0;
        for (int i = 0, ij = 0; i < 4; ++i)
          for (int j = 0; j <= i; ++j, ++ij) {
            f(ia + i, ia + j) += w[ij] * pss;
            sum += (i == j ? 1.0 : 2.0) * pt(ia + i, ia + j) * w[ij];
          }
        f(s, s) += sum;
        for (int i = 0; i < 4; ++i) {
          double x = 0.0;
          for (int k = 0; k < 4; ++k) x += ps(ia + k, s) * w[pairOf(i + 1, k + 1) - 1];
          f(ia + i, s) -= x;
        }
        w += 10;
      } else if (na == 1 && nb >= 4) {
        // The ten integrals (ss|kl) over JJ's packed pairs.
        const int s = ia;
        const double pss = pt(s, s);
        double sum = 0.0;
        for (int k = 0, kl = 0; k < 4; ++k)
          for (int l = 0; l <= k; ++l, ++kl) {
            f(ja + k, ja + l) += w[kl] * pss;
            sum += (k == l ? 1.0 : 2.0) * pt(ja + k, ja + l) * w[kl];
          }
        f(s, s) += sum;
        for (int k = 0; k < 4; ++k) {
          double x = 0.0;
          for (int l = 0; l < 4; ++l) x += ps(s, ja + l) * w[pairOf(k + 1, l + 1) - 1];
          f(s, ja + k) -= x;
        }
        w += 10;
      } else if (na == 1 && nb == 1) {
        const double g = *w;
        f(ia, ia) += pt(ja, ja) * g;
        f(ja, ja) += pt(ia, ia) * g;
        f(ia, ja) -= ps(ia, ja) * g;
        w += 1;
      }
      // A pair with an atom without orbitals has no block.
    }
  }
}

}  // namespace quelt
