// Whole jobs run by the program in the current (scratch) folder: the listing, the final heat
// of the results report and the final geometry of the archive, for tests that compare the
// optimisers with each other.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"

namespace quelt::testing {

inline std::string job(const std::string& keys, const std::string& geometry) {
  return " " + keys + "\n A TEST OF THE OPTIMISERS\n\n" + geometry + "\n";
}

struct JobOutcome {
  int status = 0;  // exit status of the program
  std::vector<std::string> listing;
  std::string stderrText;
  double heat = NAN;                          // the results report's final heat
  std::vector<std::vector<double>> geometry;  // final internal coordinates, one row per atom

  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : listing) n += l.find(text) != std::string::npos;
    return n;
  }
};

// Runs the program on the data with a fresh listing and archive; the restart files, the stop
// file and the geometry log stay as they are.
inline JobOutcome runJob(const std::string& data) {
  ScratchFolder::write("FOR005", data);
  std::filesystem::remove("FOR006");
  std::filesystem::remove("FOR012");
  JobOutcome o;
  const int raw = std::system((std::string(QUELT_PROGRAM) + " < /dev/null > stdout.txt 2> stderr.txt").c_str());
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.stderrText = ScratchFolder::read("stderr.txt");
  o.listing = ScratchFolder::lines("FOR006");
  const std::string key = "FINAL HEAT OF FORMATION =";
  for (const auto& l : o.listing)
    if (l.find(key) != std::string::npos) o.heat = std::stod(l.substr(l.find(key) + key.size()));
  const std::vector<std::string> a = ScratchFolder::lines("FOR012");
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].find("FINAL GEOMETRY OBTAINED") == std::string::npos) continue;
    o.geometry.clear();
    for (std::size_t i = k + 4; i < a.size() && a[i].find_first_not_of(' ') != std::string::npos; ++i) {
      std::istringstream in(a[i]);
      std::string symbol;
      double bond = 0, angle = 0, dihedral = 0;
      int f1 = 0, f2 = 0, f3 = 0;
      in >> symbol >> bond >> f1 >> angle >> f2 >> dihedral >> f3;
      o.geometry.push_back({bond, angle, dihedral});
    }
  }
  return o;
}

// Bond lengths within bondTol angstrom, angles and dihedrals (round the circle) within angleTol
// degrees.
inline void expectSameGeometry(const JobOutcome& a, const JobOutcome& b, double bondTol, double angleTol) {
  ASSERT_EQ(a.geometry.size(), b.geometry.size());
  ASSERT_FALSE(a.geometry.empty());
  for (std::size_t i = 0; i < a.geometry.size(); ++i) {
    SCOPED_TRACE("atom " + std::to_string(i + 1));
    EXPECT_NEAR(a.geometry[i][0], b.geometry[i][0], bondTol);
    EXPECT_NEAR(a.geometry[i][1], b.geometry[i][1], angleTol);
    EXPECT_NEAR(std::remainder(a.geometry[i][2] - b.geometry[i][2], 360.0), 0.0, angleTol);
  }
}

// Small molecules near their MNDO minima and transition states, in internal coordinates.
inline const char* const kWater = R"( O
 H    0.96  1
 H    0.96  1   104.5  1     0.0  0    1  2
)";
inline const char* const kAmmonia = R"( N
 H    1.01  1
 H    1.01  1   106.0  1      0.0  0    1  2
 H    1.01  1   106.0  1    112.0  1    1  2  3
)";
inline const char* const kFormaldehyde = R"( C
 O    1.22  1
 H    1.10  1   122.0  1      0.0  0    1  2
 H    1.10  1   122.0  1    180.0  1    1  2  3
)";
// Formaldehyde further from its minimum: several cycles of every optimiser.
inline const char* const kDistortedFormaldehyde = R"( C
 O    1.30  1
 H    1.00  1   115.0  1      0.0  0    1  2
 H    1.00  1   115.0  1    175.0  1    1  2  3
)";
// Ammonia near the planar structure of its inversion.
inline const char* const kPlanarAmmonia = R"( N
 H    1.00  1
 H    1.00  1   118.0  1      0.0  0    1  2
 H    1.00  1   118.0  1    178.0  1    1  2  3
)";
// HCN near the bridged structure of its isomerisation to HNC.
inline const char* const kBridgedHcn = R"( C
 N    1.20  1
 H    1.20  1    70.0  1
)";

}  // namespace quelt::testing
