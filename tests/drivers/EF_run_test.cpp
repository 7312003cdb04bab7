// Whole eigenvector-following runs of the program: a minimum search on a molecule ends at the
// heat the default optimiser reaches, and a search with an unknown Hessian option is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::kAmmonia;
using testing::kWater;
using testing::ScratchFolder;

using Outcome = testing::OptimisationRun;

// Runs an optimisation of the geometry with the keywords, with the command-line arguments.
Outcome run(const std::string& keys, const std::string& geometry,
            const std::vector<std::string>& arguments = {}) {
  const Outcome o =
      testing::runOptimisation(testing::jobText(keys, "OPTIMISATION", geometry), {.arguments = arguments});
  EXPECT_EQ(o.status, 0) << o.stderrText;
  return o;
}

TEST(EFRun, MinimumSearchEndsAtTheHeatOfTheDefaultOptimiser) {
  struct Case {
    const char* method;
    const char* geometry;
  };
  for (const Case& c : {Case{"MNDO", kWater}, Case{"AM1", kAmmonia}}) {
    SCOPED_TRACE(c.method);
    ScratchFolder folder;
    const Outcome flepo = run(std::string(c.method) + " NOLOG", c.geometry);
    const Outcome ef = run(std::string(c.method) + " EF NOLOG", c.geometry);
    ASSERT_FALSE(std::isnan(flepo.heat));
    ASSERT_FALSE(std::isnan(ef.heat));
    EXPECT_NEAR(ef.heat, flepo.heat, 0.05);
    EXPECT_GE(ef.count(" CYCLE:"), 2);
  }
}

TEST(EFRun, ATransitionSearchWithTheBfgsUpdateIsRefused) {
  ScratchFolder folder;
  const Outcome o = run("MNDO TS IUPD=2 NOLOG", kWater);
  EXPECT_EQ(o.count(" TS SEARCH AND BFGS UPDATE WILL NOT WORK"), 1);
  EXPECT_TRUE(std::isnan(o.heat));
}

TEST(EFRun, AModeThatDoesNotExistIsRefusedBeforeAnythingIsIndexed) {
  ScratchFolder folder;
  for (const char* keys : {"MNDO TS MODE=-1 NOLOG", "MNDO TS MODE=4 NOLOG"}) {
    SCOPED_TRACE(keys);
    const Outcome o = run(keys, kWater);
    EXPECT_EQ(o.count("IS NOT A MODE: MODES ARE NUMBERED FROM 1") + o.count("ERROR!! MODE IS LARGER THAN NVAR"), 1);
    EXPECT_TRUE(std::isnan(o.heat));
  }
}

TEST(EFRun, TakesTheHessianStreamNamedOnTheCommandLineOrAtTheConsole) {
  ScratchFolder folder;
  const std::string stream = "HESSIAN\n    2500.0       0.0       0.0\n       0.0    2500.0       0.0\n"
                             "       0.0       0.0     900.0\n";
  ScratchFolder::write("WATER.HES", stream);
  const Outcome flepo = run("MNDO NOLOG", kWater);
  const Outcome named = run("MNDO EF HESS=3 NOLOG", kWater, {"WATER.HES"});
  EXPECT_EQ(named.count("          HESSIAN READ FROM INPUT"), 1);
  EXPECT_NEAR(named.heat, flepo.heat, 0.05);
  EXPECT_EQ(ScratchFolder::read("WATER.HES"), stream);
  // No name on the command line: the console is asked, and an empty answer stops the run.
  const Outcome asked = run("MNDO EF HESS=3 NOLOG", kWater);
  EXPECT_NE(asked.stdoutText.find("File name missing or blank - please enter file name"), std::string::npos);
  EXPECT_EQ(asked.count("     ERROR DURING READ OF HESSIAN FROM INPUT"), 1);
  EXPECT_TRUE(std::isnan(asked.heat));
  // A name that does not exist is not created.
  const Outcome missing = run("MNDO EF HESS=3 NOLOG", kWater, {"NOSUCH.HES"});
  EXPECT_EQ(missing.count("     ERROR DURING READ OF HESSIAN FROM INPUT"), 1);
  EXPECT_FALSE(std::filesystem::exists("NOSUCH.HES"));
}

}  // namespace
}  // namespace quelt
