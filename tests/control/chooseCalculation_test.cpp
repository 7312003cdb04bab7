/*
 * Checks which Route a keyword text and a path atom number select, one table row per combination.
 * Rows with several keywords fix the precedence: SADDLE goes before FORCE, FORCE before DRC, DRC
 * before NLLSQ, and NLLSQ before EF.
 */
#include <gtest/gtest.h>

#include "control/control.h"

namespace quelt {
namespace {

struct RouteCase {
  const char* keys;
  int pathAtom;
  Route want;
};

TEST(chooseCalculation, TakesTheFirstCalculationInTheMainRoutinesOrder) {
  // Near matches matter: DFORCE selects Force but DEF does not select Ef, and IRC=1 gives Force
  // where a bare IRC gives Drc.
  const RouteCase cases[] = {
      {" 1SCF", 0, Route::SinglePoint},
      {" 1SCF GRAD FORCE", 0, Route::SinglePoint},
      {" 1SCF", 3, Route::RefusedSinglePoint},
      {" 1SCF RESTART", 0, Route::Flepo},  // the single point is left to the resuming driver
      {" 1SCF RESTART FORCE", 0, Route::Force},
      {" SADDLE FORCE", 0, Route::Saddle},
      {" STEP1 STEP2 SADDLE", 0, Route::Saddle},
      {" STEP1 POINT1 STEP2 POINT2", 0, Route::Grid},
      {" STEP=0.1 POINT=10", 2, Route::PathK},
      {" STEP=0.1", 2, Route::PathS},
      {" POINT=10", 2, Route::PathS},
      {"", 2, Route::PathS},
      {" FORCE DRC", 0, Route::Force},
      {" DFORCE", 0, Route::Force},
      {" IRC=1", 0, Route::Force},
      {" THERMO ROT=2", 0, Route::Force},
      {" DRC NLLSQ", 0, Route::Drc},
      {" IRC", 0, Route::Drc},
      {" NLLSQ EF", 0, Route::Nllsq},
      {" SIGMA EF", 0, Route::Sigma},
      {" EF", 0, Route::Ef},
      {" TS", 0, Route::Ef},
      {" PM3", 0, Route::Flepo},
      {" PM3 DEF", 0, Route::Flepo},
      {"", 0, Route::Flepo},
  };
  // The message includes the path atom because empty keywords occur twice, with 2 and with 0.
  for (const auto& c : cases)
    EXPECT_EQ(chooseCalculation(c.keys, c.pathAtom), c.want) << "\"" << c.keys << "\" path " << c.pathAtom;
}

}  // namespace
}  // namespace quelt
