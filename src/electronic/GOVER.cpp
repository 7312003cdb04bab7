// GOVER - overlaps of two atoms' s and p functions from their six-Gaussian expansions, in the
// molecular axes.
// Reads GAUSSX, ELTYPIX
#include <cmath>

#include "electronic/electronic.h"
#include "electronic/workareas.h"
#include "shared/storage.h"

namespace quelt {

GaussxArea GAUSSX;

// R receives the squared distance in bohr², not the distance. Only the corner of DI that the two
// shells span is written (1x1 for two s-only atoms, 4x4 when both have p); its other elements keep
// what the caller left there.
void gaussianOverlapMatrix(const GaussianShells& A, const GaussianShells& B, const double xyzA[3],
                           const double xyzB[3], double& R, Block9& DI) {
  double d[3];
  double r2 = 0;
  for (int k = 0; k < 3; ++k) {
    const double a = xyzA[k] - xyzB[k];
    r2 += a * a;
    d[k] = a * 1.88976;
  }
  r2 *= 1.889762589125928 * 1.889762589125928;
  R = r2;
  const int nfA = A.hasP ? 4 : 1, nfB = B.hasP ? 4 : 1;
  for (int i = 1; i <= nfA; ++i)
    for (int j = 1; j <= nfB; ++j) {
      const double* ca = i == 1 ? A.cs : A.cp;
      const double* aa = i == 1 ? A.as : A.ap;
      const double* cb = j == 1 ? B.cs : B.cp;
      const double* ab = j == 1 ? B.as : B.ap;
      double sum = 0;
      for (int p = 0; p < 6; ++p)
        for (int q = 0; q < 6; ++q) {
          const double al = aa[p], be = ab[q], w = al + be, D = al * be / w;
          // At this bound the exponential is at most exp(-90), about 1e-39, so the primitive pair
          // adds nothing that shows in the sum.
          if (D * r2 >= 90.0) continue;
          double F;
          if (i == 1 && j == 1) {
            F = 1.0;
          } else if (j == 1) {
            // The product Gaussian is centred at -be*d/w from A, since d points from B to A; hence
            // the minus sign here and the plus sign in the mirrored case, where the offset from B
            // is al*d/w.
            F = -2.0 * std::sqrt(al) * be * d[i - 2] / w;
          } else if (i == 1) {
            F = 2.0 * al * std::sqrt(be) * d[j - 2] / w;
          } else {
            // the product of two coordinate differences carries 1.88976^2 = 3.5711928576
            const double dd = (xyzA[i - 2] - xyzB[i - 2]) * (xyzA[j - 2] - xyzB[j - 2]) * 3.5711928576;
            // For equal exponents at zero distance this gives 4*al/(2*al)*0.5 = 1 along the same
            // axis and 0 between different axes.
            F = 4.0 * std::sqrt(al * be) / w * ((i == j ? 0.5 : 0.0) - D * dd);
          }
          sum += ca[p] * cb[q] * F * std::pow(2.0 * std::sqrt(al * be) / w, 1.5) * std::exp(-D * r2);
        }
      DI(i, j) = sum;
    }
}

void GOVER(int ni, int nj, const double xi[3], const double xj[3], double& R, Block9& DI) {
  const auto& g = GAUSSX;
  auto shells = [&](int e) {
    GaussianShells s{};
    // Type t uses rows 4t-3 for s and 4t-2 for p, so t = 2 reads rows 5 and 6.
    const int t = METHPEP.ELTYPIX(e);
    for (int k = 1; k <= 6; ++k) {
      s.cs[k - 1] = g.COEF(4 * t - 3, k);
      s.as[k - 1] = g.EXPN(4 * t - 3, k);
      s.cp[k - 1] = g.COEF(4 * t - 2, k);
      s.ap[k - 1] = g.EXPN(4 * t - 2, k);
    }
    // The first p coefficient alone decides: if it is zero, the atom is treated as s-only.
    s.hasP = s.cp[0] != 0.0;
    return s;
  };
  gaussianOverlapMatrix(shells(ni), shells(nj), xi, xj, R, DI);
}

}  // namespace quelt
