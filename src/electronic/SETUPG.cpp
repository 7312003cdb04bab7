// SETUPG - the six-Gaussian (STO-6G) expansions of the valence s and p functions of the
// molecule's element types, for the Gaussian overlaps and the analytical pair derivatives.
// Reads  METHPEP (ELTYPES, NELTYPE), ZETAS, MOLSPEC (ATNUM)    Writes GAUSSTB, GAUSSX
#include "electronic/electronic.h"
#include "electronic/workareas.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// Least-squares fits of six Gaussians to Slater functions of unit exponent, by principal
// quantum number 1..5; the 2p..5p fits follow. Rows: coefficients, then exponents (bohr^-2).
constexpr double kSCoef[5][6] = {
    {0.00916359628, 0.04936149294, 0.1685383049, 0.3705627997, 0.4164915298, 0.1303340841},
    {-0.004151277819, -0.02067024148, -0.05150303337, 0.3346271174, 0.5621061301, 0.1712994697},
    {-0.006775596947, -0.05639325779, -0.1587856086, 0.5534527651, 0.501535102, 0.07223633674},
    {0.003775056, -0.05585965, -0.3192946, -0.0276478, 0.9049199, 0.3406258},
    {0.01267447151, 0.003266734789, -0.4307553999, -0.3231998963, 1.104322879, 0.4368498703}};
constexpr double kSExpn[5][6] = {
    {23.10303149, 4.235915534, 1.185056519, 0.4070988982, 0.1580884151, 0.06510953954},
    {27.68496241, 5.077140627, 1.42678605, 0.2040335729, 0.09260298399, 0.04416183978},
    {3.273031938, 0.9200611311, 0.3593349765, 0.08636686991, 0.04797373812, 0.02724741144},
    {1.365346, 0.4393213, 0.1877069, 0.0936027, 0.05052263, 0.02809354},
    {0.7701420258, 0.2756268915, 0.130184748, 0.0695344194, 0.04002545502, 0.02348388309}};
constexpr double kPCoef[5][6] = {
    {0, 0, 0, 0, 0, 0},
    {0.007924233646, 0.05144104825, 0.189840006, 0.4049863191, 0.4012362861, 0.1051855189},
    {-0.00332992984, -0.0141948834, 0.163939577, 0.4485358256, 0.390881305, 0.07411456232},
    {-0.007052075, -0.05259505, -0.0377345, 0.3874773, 0.5791672, 0.1221817},
    {-0.001105673292, -0.06243132446, -0.1628476766, 0.3210328714, 0.6964579592, 0.1493146125}};
constexpr double kPExpn[5][6] = {
    {0, 0, 0, 0, 0, 0},
    {5.868285913, 1.530329631, 0.5475665231, 0.2288932733, 0.1046655969, 0.04948220127},
    {5.077973607, 1.34078694, 0.2248434849, 0.1131741848, 0.06076408893, 0.03315424265},
    {1.365346, 0.4393213, 0.1877069, 0.0936027, 0.05052263, 0.02809354},
    {0.7701420258, 0.2756268915, 0.130184748, 0.0695344194, 0.04002545502, 0.02348388309}};

// GAUSSX has rows for 15 element types (four functions each).
constexpr int kGaussianTypes = 15;
constexpr int kCappedBond = 102;

// Principal quantum number of the expansion of an element code; 0 when none is available.
int shellOf(int code) {
  if (code <= 1) return 1;
  if (code <= 9) return 2;
  if (code <= 17) return 3;
  if (code <= 35) return 4;
  if (code <= 53) return 5;
  return 0;
}

void noGaussians(const char* why) {
  WRITEF(6, "(A)", " NO GAUSSIANS AVAILABLE");
  STOP(why);
}

}  // namespace

void SETUPG() {
  const auto& pep = METHPEP;
  const auto& mol = MOLSPEC;
  const auto& zeta = ZETAS;
  auto& tb = GAUSSTB;
  auto& gx = GAUSSX;
  for (int n = 1; n <= 5; ++n)
    for (int k = 1; k <= 6; ++k) {
      tb.COEF(k, n, 1) = kSCoef[n - 1][k - 1];
      tb.EXPN(k, n, 1) = kSExpn[n - 1][k - 1];
      tb.COEF(k, n, 2) = kPCoef[n - 1][k - 1];
      tb.EXPN(k, n, 2) = kPExpn[n - 1][k - 1];
    }

  // The capped-bond atom has no element type, so its functions would have no rows; and types
  // beyond the table's fifteen would silently lose every overlap. Both are refused here,
  // before any overlap is taken.
  for (int i = 1; i <= mol.NATREAL; ++i)
    if (mol.ATNUM(i) == kCappedBond) {
      WRITEF(6, "(A)", " NO GAUSSIANS AVAILABLE FOR CAPPED-BOND ATOMS (Cb)");
      STOP("no Gaussian expansion for a capped-bond atom");
    }
  if (pep.NELTYPE > kGaussianTypes) {
    WRITEF(6, "(A,I3,A)", " NO GAUSSIANS AVAILABLE FOR MORE THAN", kGaussianTypes, " ELEMENT TYPES");
    STOP("more element types than Gaussian expansions");
  }

  gx.COEF.fill(0.0);
  gx.EXPN.fill(0.0);
  // Only the entries of this job's list: those beyond it may hold codes of an earlier job.
  for (int t = 1; t <= pep.NELTYPE; ++t) {
    const int b = pep.ELTYPES(t);
    if (b == 0) continue;
    const int n = shellOf(b);
    if (n == 0) noGaussians("no Gaussian expansion above element 53");
    const double zs2 = zeta.ZS(b) * zeta.ZS(b), zp2 = zeta.ZP(b) * zeta.ZP(b);
    for (int k = 1; k <= 6; ++k) {
      gx.COEF(4 * t - 3, k) = tb.COEF(k, n, 1);
      gx.EXPN(4 * t - 3, k) = tb.EXPN(k, n, 1) * zs2;
      for (int r = 4 * t - 2; r <= 4 * t; ++r) {
        gx.COEF(r, k) = tb.COEF(k, n, 2);
        gx.EXPN(r, k) = tb.EXPN(k, n, 2) * zp2;
      }
    }
  }
}

}  // namespace quelt
