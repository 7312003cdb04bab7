// The SIGMA minimiser's restart file: what is written is read back with the row counter one
// further on, and a truncated file is refused, never read as if valid.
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

// One set of the arguments POWSAV saves and restores. The vectors, row and ipow belong to each
// object, but HESS1 and HESS2 are shared, so filling a second object overwrites the matrices of
// the first.
struct Saved {
  std::vector<double> grad = std::vector<double>(kN), x = std::vector<double>(kN),
                      packed = std::vector<double>(kN * (kN + 1) / 2);
  int row = 0;
  int ipow[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  void fill(double base) {
    for (int i = 0; i < kN; ++i) {
      grad[static_cast<std::size_t>(i)] = base + i;
      x[static_cast<std::size_t>(i)] = base - i;
    }
    // Six values for kN = 3, the size of one triangle of a symmetric matrix with its diagonal.
    for (std::size_t k = 0; k < packed.size(); ++k) packed[k] = base * static_cast<double>(k);
    for (int j = 1; j <= kN; ++j)
      for (int i = 1; i <= kN; ++i) {
        HESS1(i, j) = base + 10 * i + j;
        HESS2(i, j) = base - 10 * i - j;
      }
    for (int k = 0; k < 9; ++k) ipow[k] = static_cast<int>(base);
    row = static_cast<int>(base);
  }
  void save(int mode) {
    // The last element of ipow carries the mode, 2 to write and 0 to read, so it replaces what
    // fill put there.
    ipow[8] = mode;
    POWSAV(HESS1, grad.data(), x.data(), packed.data(), row, HESS2, ipow);
  }
};

TEST(POWSAV, ReadsBackWhatItWroteWithTheRowCounterOneOn) {
  ScratchFolder folder;
  newDriverJob("SIGMA", kN);
  OPEN(6, "FOR006");
  Saved a;
  a.fill(-99.0);
  a.save(2);
  Saved b;
  // Zeros overwrite both shared matrices as well, so the checks below pass only if the read brings
  // the values back.
  b.fill(0.0);
  b.save(0);
  // The row was saved as -99 and comes back one higher.
  EXPECT_EQ(b.row, -98);
  EXPECT_EQ(b.grad, a.grad);
  EXPECT_EQ(b.x, a.x);
  EXPECT_EQ(b.packed, a.packed);
  for (int j = 1; j <= kN; ++j)
    for (int i = 1; i <= kN; ++i) {
      EXPECT_EQ(HESS1(i, j), -99.0 + 10 * i + j);
      EXPECT_EQ(HESS2(i, j), -99.0 - 10 * i - j);
    }
  // The ninth element is left out because save sets it to the mode.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(b.ipow[k], -99);
  EXPECT_EQ(testing::countLines(testing::listingLines(), "           RESTORING DATA FROM DISK"), 1);
}

TEST(POWSAV, RefusesATruncatedFile) {
  ScratchFolder folder;
  newDriverJob("SIGMA", kN);
  OPEN(6, "FOR006");
  Saved a;
  a.fill(2.0);
  a.save(2);
  // Twelve bytes take the last record's four-byte end marker and its final double.
  std::filesystem::resize_file("FOR009", std::filesystem::file_size("FOR009") - 12);
  Saved b;
  try {
    b.save(0);
    ADD_FAILURE() << "the file was read";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "The restart file FOR009 ended before all its records were read");
  }
}

}  // namespace
}  // namespace quelt
