// DIIS - the GDIIS step of the default optimiser: of the last few points (variables, gradient,
// heat) it finds the combination, with coefficients summing to 1, whose error vector -H g is
// smallest, and returns the combined point for the optimiser to take or leave. An
// ill-conditioned or far-reaching combination is retried with fewer points.
// SPACE - the history of those points.
// Reads  KEYLINE    Writes  the listing and the console under " DIIS"
#include <algorithm>
#include <cmath>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kHistory = 15;  // points kept at most

// The history, kept between calls within one optimisation (the optimiser clears it at its
// first call); oldest first.
struct DiisHistory {
  int count = 0;     // M, points stored
  int capacity = 0;  // MI, fixed when the history is cleared
  std::vector<double> x, g, e;
};
DiisHistory hist;
const StateReset historyReset("DIIS", Lifetime::Job, [] { hist = DiisHistory{}; });

// The (M+1)-square matrix B as a packed lower triangle, for the matrix printer.
void printMatrix(const std::vector<double>& b, int order) {
  std::vector<double> packed;
  for (int i = 0; i < order; ++i)
    for (int j = 0; j <= i; ++j) packed.push_back(b[i + j * order]);
  VECPRT(packed.data(), order);
}

}  // namespace

void SPACE(int MRESET, int& MSET, const double* XPARAM, const double* GRAD, double FUNCT, int NVAR, double* XSET,
           double* GSET, double* ESET, int& FIRST) {
  if (FIRST != 0) {
    FIRST = 0;
    MSET = 0;
    hist.capacity = std::min(NVAR / 2, MRESET);
  }
  const int mi = hist.capacity;
  if (mi < 1) return;  // fewer than two variables: nothing is kept
  if (MSET == mi) {
    for (int k = 1; k < mi; ++k) {
      for (int i = 0; i < NVAR; ++i) {
        XSET[(k - 1) * NVAR + i] = XSET[k * NVAR + i];
        GSET[(k - 1) * NVAR + i] = GSET[k * NVAR + i];
      }
      ESET[k - 1] = ESET[k];
    }
    MSET = mi - 1;
  }
  for (int i = 0; i < NVAR; ++i) {
    XSET[MSET * NVAR + i] = XPARAM[i];
    GSET[MSET * NVAR + i] = GRAD[i];
  }
  ESET[MSET] = FUNCT;
  ++MSET;
}

void DIIS(double* XNEW, const double* XPARAM, double* GNEW, const double* GRAD, double& FNEW, double FUNCT,
          const double* HESS, int NVAR, int& FIRST) {
  const int n = NVAR;
  const bool messages = hasKey(KEYLINE, " DIIS");
  const bool matrices = messages && hasKey(KEYLINE, "DEBUG");
  if (messages) WRITEF(6, "(/,'      ***** BEGIN GDIIS ***** ')");

  if (hist.x.size() < static_cast<std::size_t>(n) * kHistory) {
    hist.x.assign(static_cast<std::size_t>(n) * kHistory, 0.0);
    hist.g.assign(static_cast<std::size_t>(n) * kHistory, 0.0);
    hist.e.assign(kHistory, 0.0);
  }
  SPACE(kHistory, hist.count, XPARAM, GRAD, FUNCT, n, hist.x.data(), hist.g.data(), hist.e.data(), FIRST);
  const int m = hist.count;
  if (m < 1) {  // nothing stored: the current point is the only one
    if (messages) WRITEF(6, "(/,'      ***** END GDIIS ***** ',/)");
    return;
  }

  // Error vectors e_j = -H g_j of the stored points.
  std::vector<double> err(static_cast<std::size_t>(n) * m);
  std::vector<double> hg(n);
  for (int j = 0; j < m; ++j) {
    SUPDOT(hg.data(), HESS, &hist.g[static_cast<std::size_t>(j) * n], n, 0);
    for (int i = 0; i < n; ++i) err[static_cast<std::size_t>(j) * n + i] = -hg[i];
  }

  const int order = m + 1;
  std::vector<double> b(static_cast<std::size_t>(order) * order, 0.0);
  auto B = [&](int i, int j) -> double& { return b[(i - 1) + (j - 1) * order]; };
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= m; ++j)
      B(i, j) = DOT(&err[static_cast<std::size_t>(i - 1) * n], &err[static_cast<std::size_t>(j - 1) * n], n);
    B(i, order) = B(order, i) = 1.0;
  }
  B(order, order) = 0.0;

  // The determinant limit falls below 1.0E-25 for more than 25 variables.
  const double detLimit = std::max(std::pow(10.0, -n), 1.0e-25);
  std::vector<double> saved, scale(order);
  bool accepted = false;
  for (int used = m; used >= 1 && !accepted; --used) {
    saved = b;
    std::vector<bool> dropped(static_cast<std::size_t>(m) + 1, false);
    for (int removed = 0; removed < m - used; ++removed) {
      // The column with the largest absolute sum; a column already removed sums to exactly 1.
      double largest = -1.0e10;
      int pick = 0;
      for (int j = 1; j <= m; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= m; ++i) sum += std::fabs(B(i, j));
        if (sum == 1.0) continue;
        if (sum > largest) {
          largest = sum;
          pick = j;
        }
      }
      if (pick == 0) break;
      for (int k = 1; k <= order; ++k) B(k, pick) = B(pick, k) = 0.0;
      B(pick, pick) = 1.0;
      dropped[pick] = true;
    }
    if (matrices) {
      writeConsole("(/5X,' GDIIS MATRIX')");
      printMatrix(b, order);
    }
    for (int i = 1; i <= order; ++i) scale[i - 1] = 1.0 / std::sqrt(std::fabs(B(i, i)) + 1.0e-20);
    scale[order - 1] = 1.0;
    for (int i = 1; i <= order; ++i)
      for (int j = 1; j <= order; ++j) B(i, j) *= scale[i - 1] * scale[j - 1];
    if (matrices) {
      writeConsole("(/5X,' GDIIS MATRIX (SCALED)')");
      printMatrix(b, order);
    }
    double det = 0.0;
    MINV(b.data(), order, det);
    for (int i = 1; i <= order; ++i)
      for (int j = 1; j <= order; ++j) B(i, j) *= scale[i - 1] * scale[j - 1];

    for (int i = 0; i < n; ++i) XNEW[i] = GNEW[i] = 0.0;
    FNEW = 0.0;
    for (int j = 1; j <= m; ++j) {
      // A single point left in use takes the whole weight, exactly 1 as the constraint says:
      // the inverse's rounding of it would offer a copy of the current point, scaled by a hair,
      // as a smaller gradient and a lower heat.
      const double c = used == 1 ? (dropped[j] ? 0.0 : 1.0) : B(j, order);
      for (int i = 0; i < n; ++i) {
        XNEW[i] += c * hist.x[static_cast<std::size_t>(j - 1) * n + i];
        GNEW[i] += c * hist.g[static_cast<std::size_t>(j - 1) * n + i];
      }
      FNEW += c * hist.e[j - 1];
    }
    double dev = 0.0;
    for (int i = 0; i < n; ++i) dev += (XPARAM[i] - XNEW[i]) * (XPARAM[i] - XNEW[i]);
    dev = std::sqrt(dev);
    if (messages) {
      WRITEF(6, "(/10X,'DEVIATION IN X ',F7.4,8X,'DETERMINANT ',   G9.3)", dev, det);
      WRITEF(6, "(10X,'GDIIS COEFFICIENTS')");
      FItems coefficients;
      for (int j = 1; j <= m; ++j) coefficients.emplace_back(B(j, order));
      WRITEF(6, "(10X,5F12.5)", coefficients);
    }
    if (dev <= 2.0 && std::fabs(det) >= detLimit) {
      accepted = true;
    } else {
      if (messages)
        WRITEF(6, "(10X,'THE DIIS MATRIX IS ILL CONDITIONED', /10X,' - PROBABLY, VECTORS ARE LINEARLY DEPENDENT - ',"
                  "         /10X,'THE DIIS STEP WILL BE REPEATED WITH A SMALLER SPACE')");
      b = saved;
    }
  }
  if (!accepted) {
    if (messages) writeConsole("(10X,'NEWTON-RAPHSON STEP TAKEN')");
    for (int i = 0; i < n; ++i) {
      XNEW[i] = XPARAM[i];
      GNEW[i] = GRAD[i];
    }
  }
  if (messages) WRITEF(6, "(/,'      ***** END GDIIS ***** ',/)");
}

}  // namespace quelt
