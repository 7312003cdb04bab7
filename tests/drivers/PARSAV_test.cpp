// The least-squares minimiser's restart file: what is written is read back, and a truncated
// file, one of another program size or an empty one is refused, never read as if valid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::newDriverJob;
using testing::ScratchFolder;

constexpr int kN = 3;

void fillState(double base) {
  auto& s = NLLSQS;
  for (int k = 1; k <= 7; ++k) s.NLINT(k) = static_cast<int>(base) + k;
  for (int k = 1; k <= 6; ++k) s.NLREAL(k) = base + 0.5 * k;
  for (int i = 1; i <= SIZES.variables; ++i) s.NLRESID(i) = base - i;
  for (int i = 1; i <= kN; ++i) {
    s.NLXSAV(i) = base + 0.25 * i;
    PATHSV.PSVARS(3, i) = base - 0.125 * i;
    for (int j = 1; j <= kN; ++j) {
      HESS1(i, j) = base + 10 * i + j;
      HESS2(i, j) = base - 10 * i - j;
    }
  }
}

void expectState(double base) {
  auto& s = NLLSQS;
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(s.NLINT(k), static_cast<int>(base) + k);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(s.NLREAL(k), base + 0.5 * k);
  for (int i = 1; i <= SIZES.variables; ++i) ASSERT_EQ(s.NLRESID(i), base - i);
  for (int i = 1; i <= kN; ++i) {
    EXPECT_EQ(s.NLXSAV(i), base + 0.25 * i);
    EXPECT_EQ(PATHSV.PSVARS(3, i), base - 0.125 * i);
    for (int j = 1; j <= kN; ++j) {
      EXPECT_EQ(HESS1(i, j), base + 10 * i + j);
      EXPECT_EQ(HESS2(i, j), base - 10 * i - j);
    }
  }
}

TEST(PARSAV, ReadsBackWhatItWrote) {
  ScratchFolder folder;
  newDriverJob("NLLSQ", kN);
  fillState(7.0);
  PARSAV(2, kN, kN);
  fillState(0.0);
  PARSAV(0, kN, kN);
  expectState(7.0);
  CLOSE(9);
  CLOSE(10);
  const std::uintmax_t cap = static_cast<std::uintmax_t>(SIZES.variables);
  EXPECT_EQ(std::filesystem::file_size("FOR009"),
            (28 + 48 + 8 * cap + 4 + 8 * kN + 4 + 8) + 2 * (8 * kN * kN + 8) + (8 * kN + 8));
}

// Each case spoils a valid file in its own way; the read must refuse it.
struct Damage {
  const char* name;
  void (*spoil)();
  const char* message;  // part of the run-time error; empty for the no-file stop
};

void truncate() {
  const auto size = std::filesystem::file_size("FOR009");
  std::filesystem::resize_file("FOR009", size - 12);
}
void otherProgramSize() {
  // The first record as a program with room for 30 more variables writes it.
  RecordWriter w;
  for (int k = 1; k <= 7; ++k) w.put(static_cast<std::int32_t>(k));
  for (int k = 1; k <= 6; ++k) w.put(0.0);
  std::vector<double> residuals(static_cast<std::size_t>(SIZES.variables + 30), 0.0);
  w.put(residuals.data(), static_cast<long>(residuals.size())).put(static_cast<std::int32_t>(kN));
  std::vector<double> x(kN, 0.0);
  w.put(x.data(), kN).put(static_cast<std::int32_t>(kN));
  OPEN(9, "FOR009", FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  w.writeTo(9);
  CLOSE(9);
}
void empty() { std::filesystem::resize_file("FOR009", 0); }

TEST(PARSAV, RefusesATruncatedEmptyOrOtherSizedFile) {
  const Damage cases[] = {
      {"truncated", truncate, "The restart file FOR009 ended before all its records were read"},
      {"other_program_size", otherProgramSize,
       "The restart file FOR009 was not written by the least-squares minimiser for this job and program size"},
      {"empty", empty, ""},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    ScratchFolder folder;
    newDriverJob("NLLSQ", kN);
    fillState(7.0);
    PARSAV(2, kN, kN);
    d.spoil();
    OPEN(6, "FOR006");
    if (*d.message) {
      try {
        PARSAV(0, kN, kN);
        ADD_FAILURE() << "the file was read";
      } catch (const RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find(d.message), std::string::npos) << e.what();
      }
    } else {
      EXPECT_THROW(PARSAV(0, kN, kN), StopRun);
      EXPECT_EQ(testing::countLines(testing::listingLines(), "          NO RESTART FILE EXISTS!"), 1);
    }
  }
}

}  // namespace
}  // namespace quelt
