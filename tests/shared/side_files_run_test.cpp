// Whole runs of the program whose side files misbehave: a disk that cannot take a restart,
// density, log or archive file, and input side files that are pipes or devices. Each run ends
// with its message and a non-zero exit status, or takes the path of a missing file, and never
// hangs or says that a file was written when it was not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

const std::string kWater = testing::kShortWaterWithDihedral;

testing::ProgramRun run(const std::string& keys) {
  return testing::runProgram(testing::jobText(keys, "WATER", kWater), {.seconds = 60});
}

TEST(SideFiles, AFullDiskIsReportedNeverTakenForAWrittenFile) {
  const struct {
    const char* keys;
    const char* file;
  } cases[] = {
      {"MNDO DUMP=0", "FOR009"},          {"MNDO EF DUMP=0.00001", "FOR009"}, {"MNDO FORCE DUMP=0", "FOR009"},
      {"MNDO 1SCF DENOUT", "FOR010"},     {"MNDO 1SCF", "FOR011"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " with " + c.file + " full");
    ScratchFolder folder;
    std::filesystem::create_symlink("/dev/full", c.file);
    const testing::ProgramRun r = run(c.keys);
    ASSERT_TRUE(WIFEXITED(r.waitStatus));
    EXPECT_EQ(WEXITSTATUS(r.waitStatus), 1);
    const std::string message = std::string("(") + c.file + "): write failed";
    EXPECT_NE(r.stderrText.find(message), std::string::npos) << r.stderrText;
    const std::string listing = ScratchFolder::read("FOR006");
    EXPECT_NE(listing.find(message), std::string::npos);
    EXPECT_EQ(listing.find("RESTART FILE WRITTEN TO DISK"), std::string::npos);
    EXPECT_EQ(listing.find("FORCE MATRIX WRITTEN TO DISK"), std::string::npos);
  }
}

TEST(SideFiles, InputSideFilesThatAreNotRegularFilesAreNotRead) {
  const struct {
    const char* keys;
    const char* file;
    const char* message;  // the line of a missing file, which the job then prints
  } cases[] = {
      {"MNDO 1SCF SETUP", "SETUP", "SETUP FILE MISSING OR CORRUPT"},
      {"MNDO 1SCF EXTERNAL=PARS", "PARS", "EXTERNAL PARAMETERS FILE MISSING OR EMPTY"},
  };
  for (const auto& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.keys) + (fifo ? " from a pipe" : " from an endless device"));
      ScratchFolder folder;
      if (fifo) ASSERT_EQ(mkfifo(c.file, 0600), 0);
      else std::filesystem::create_symlink("/dev/zero", c.file);
      const testing::ProgramRun r = run(c.keys);
      ASSERT_TRUE(WIFEXITED(r.waitStatus));  // not a run killed at the time limit
      EXPECT_EQ(WEXITSTATUS(r.waitStatus), 0);
      const std::string listing = ScratchFolder::read("FOR006");
      EXPECT_NE(listing.find(std::string(" ") + c.file + " IS NOT A REGULAR FILE AND IS NOT READ"), std::string::npos);
      EXPECT_NE(listing.find(c.message), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quelt
