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

namespace {

// The GDIIS system of one call: the (m+1)-square matrix of the error vectors' products bordered
// by the constraint that the coefficients sum to 1.
struct Gdiis {
  int n = 0, m = 0, order = 0;
  bool messages = false, matrices = false;  // " DIIS", with "DEBUG" the matrices too
  std::vector<double> b;
  double& B(int i, int j) { return b[(i - 1) + (j - 1) * order]; }
};

// The error vectors e_j = -H g_j of the stored points and the bordered matrix of their products.
void buildMatrix(Gdiis& d, const double* HESS) {
  const int n = d.n, m = d.m;
  std::vector<double> err(static_cast<std::size_t>(n) * m);
  std::vector<double> hg(n);
  for (int j = 0; j < m; ++j) {
    SUPDOT(hg.data(), HESS, &hist.g[static_cast<std::size_t>(j) * n], n, 0);
    for (int i = 0; i < n; ++i) err[static_cast<std::size_t>(j) * n + i] = -hg[i];
  }
  d.order = m + 1;
  d.b.assign(static_cast<std::size_t>(d.order) * d.order, 0.0);
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= m; ++j)
      d.B(i, j) = DOT(&err[static_cast<std::size_t>(i - 1) * n], &err[static_cast<std::size_t>(j - 1) * n], n);
    d.B(i, d.order) = d.B(d.order, i) = 1.0;
  }
  d.B(d.order, d.order) = 0.0;
}

// Removes m - used points from the system, those of the largest column sums; returns which.
std::vector<bool> dropColumns(Gdiis& d, int used) {
  const int m = d.m;
  std::vector<bool> dropped(static_cast<std::size_t>(m) + 1, false);
  for (int removed = 0; removed < m - used; ++removed) {
    // The column with the largest absolute sum; a column already removed sums to exactly 1.
    double largest = -1.0e10;
    int pick = 0;
    for (int j = 1; j <= m; ++j) {
      double sum = 0.0;
      for (int i = 1; i <= m; ++i) sum += std::fabs(d.B(i, j));
      if (sum == 1.0) continue;
      if (sum > largest) {
        largest = sum;
        pick = j;
      }
    }
    if (pick == 0) break;
    for (int k = 1; k <= d.order; ++k) d.B(k, pick) = d.B(pick, k) = 0.0;
    d.B(pick, pick) = 1.0;
    dropped[pick] = true;
  }
  return dropped;
}

// Inverts the matrix scaled to a unit diagonal and scales the inverse back; returns the
// determinant of the scaled matrix.
double invertScaled(Gdiis& d) {
  const int order = d.order;
  std::vector<double> scale(order);
  if (d.matrices) {
    writeConsole("(/5X,' GDIIS MATRIX')");
    printMatrix(d.b, order);
  }
  for (int i = 1; i <= order; ++i) scale[i - 1] = 1.0 / std::sqrt(std::fabs(d.B(i, i)) + 1.0e-20);
  scale[order - 1] = 1.0;
  for (int i = 1; i <= order; ++i)
    for (int j = 1; j <= order; ++j) d.B(i, j) *= scale[i - 1] * scale[j - 1];
  if (d.matrices) {
    writeConsole("(/5X,' GDIIS MATRIX (SCALED)')");
    printMatrix(d.b, order);
  }
  double det = 0.0;
  MINV(d.b.data(), order, det);
  for (int i = 1; i <= order; ++i)
    for (int j = 1; j <= order; ++j) d.B(i, j) *= scale[i - 1] * scale[j - 1];
  return det;
}

// The combination of the stored points with the solution's coefficients into XNEW, GNEW and
// FNEW; returns its distance from the current point.
double combine(Gdiis& d, int used, const std::vector<bool>& dropped, const double* XPARAM, double* XNEW,
               double* GNEW, double& FNEW) {
  const int n = d.n;
  for (int i = 0; i < n; ++i) XNEW[i] = GNEW[i] = 0.0;
  FNEW = 0.0;
  for (int j = 1; j <= d.m; ++j) {
    // A single point left in use takes the whole weight, exactly 1 as the constraint says: the
    // inverse's rounding of it would offer a copy of the current point, scaled by a hair, as a
    // smaller gradient and a lower heat.
    const double c = used == 1 ? (dropped[j] ? 0.0 : 1.0) : d.B(j, d.order);
    for (int i = 0; i < n; ++i) {
      XNEW[i] += c * hist.x[static_cast<std::size_t>(j - 1) * n + i];
      GNEW[i] += c * hist.g[static_cast<std::size_t>(j - 1) * n + i];
    }
    FNEW += c * hist.e[j - 1];
  }
  double dev = 0.0;
  for (int i = 0; i < n; ++i) dev += (XPARAM[i] - XNEW[i]) * (XPARAM[i] - XNEW[i]);
  return std::sqrt(dev);
}

}  // namespace

void DIIS(double* XNEW, const double* XPARAM, double* GNEW, const double* GRAD, double& FNEW, double FUNCT,
          const double* HESS, int NVAR, int& FIRST) {
  Gdiis d;
  d.n = NVAR;
  const int n = NVAR;
  d.messages = hasKey(KEYLINE, " DIIS");
  d.matrices = d.messages && hasKey(KEYLINE, "DEBUG");
  if (d.messages) WRITEF(6, "(/,'      ***** BEGIN GDIIS ***** ')");

  if (hist.x.size() < static_cast<std::size_t>(n) * kHistory) {
    hist.x.assign(static_cast<std::size_t>(n) * kHistory, 0.0);
    hist.g.assign(static_cast<std::size_t>(n) * kHistory, 0.0);
    hist.e.assign(kHistory, 0.0);
  }
  SPACE(kHistory, hist.count, XPARAM, GRAD, FUNCT, n, hist.x.data(), hist.g.data(), hist.e.data(), FIRST);
  d.m = hist.count;
  if (d.m < 1) {  // nothing stored: the current point is the only one
    if (d.messages) WRITEF(6, "(/,'      ***** END GDIIS ***** ',/)");
    return;
  }
  buildMatrix(d, HESS);

  // Fewer and fewer points until the system is well conditioned and the new point near.
  // The determinant limit falls below 1.0E-25 for more than 25 variables.
  const double detLimit = std::max(std::pow(10.0, -n), 1.0e-25);
  bool accepted = false;
  for (int used = d.m; used >= 1 && !accepted; --used) {
    const std::vector<double> saved = d.b;
    const std::vector<bool> dropped = dropColumns(d, used);
    const double det = invertScaled(d);
    const double dev = combine(d, used, dropped, XPARAM, XNEW, GNEW, FNEW);
    if (d.messages) {
      WRITEF(6, "(/10X,'DEVIATION IN X ',F7.4,8X,'DETERMINANT ',   G9.3)", dev, det);
      WRITEF(6, "(10X,'GDIIS COEFFICIENTS')");
      FItems coefficients;
      for (int j = 1; j <= d.m; ++j) coefficients.emplace_back(d.B(j, d.order));
      WRITEF(6, "(10X,5F12.5)", coefficients);
    }
    accepted = dev <= 2.0 && std::fabs(det) >= detLimit;
    if (!accepted) {
      if (d.messages)
        WRITEF(6, "(10X,'THE DIIS MATRIX IS ILL CONDITIONED', /10X,' - PROBABLY, VECTORS ARE LINEARLY DEPENDENT - ',"
                  "         /10X,'THE DIIS STEP WILL BE REPEATED WITH A SMALLER SPACE')");
      d.b = saved;
    }
  }
  if (!accepted) {
    if (d.messages) writeConsole("(10X,'NEWTON-RAPHSON STEP TAKEN')");
    for (int i = 0; i < n; ++i) {
      XNEW[i] = XPARAM[i];
      GNEW[i] = GRAD[i];
    }
  }
  if (d.messages) WRITEF(6, "(/,'      ***** END GDIIS ***** ',/)");
}

}  // namespace quelt
