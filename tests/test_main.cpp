// Entry of the unit-test program. CTest runs every test in its own process, all from one
// folder, and many tests write the program's fixed file names (FOR006, SHUTDOWN, ...): each
// process therefore works in a fresh scratch folder of its own, removed at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared/state.h"

namespace {

// Every test starts from freshly reset private state, as a run does.
class ResetState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { quelt::resetRunState(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetState);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelt-test.XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("scratch folder for the tests");
    return 2;
  }
  int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(pattern, ignored);
  return status;
}
