// A whole job run inside the test process: the program reads the data file in a scratch folder
// and stops; its shared areas keep the final geometry's matrices for the test to examine.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "control/control.h"
#include "program/program.h"
#include "shared/array.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt::testing {

// Runs one job of keywords and geometry lines and returns the listing's lines.
inline std::vector<std::string> runJobInProcess(const std::string& keys, const std::string& geometry) {
  initialiseStorage(kSize220);
  loadInitialData();
  ScratchFolder scratch;
  ScratchFolder::write("FOR005", " " + keys + "\n TITLE\n \n" + geometry + "\n");
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(QUELT(), StopRun);
  closeAllUnits();
  ::testing::internal::GetCapturedStdout();
  auto lines = ScratchFolder::lines("FOR006");
  bool achieved = false;
  for (const std::string& l : lines) achieved = achieved || l.find("SCF FIELD WAS ACHIEVED") != std::string::npos;
  EXPECT_TRUE(achieved) << keys << ": the job ended before its SCF";
  return lines;
}

// Electrons on each real atom from the total density of the shared areas.
inline std::vector<double> atomPopulations() {
  const auto& mol = MOLSPEC;
  std::vector<double> q(static_cast<std::size_t>(mol.NATREAL), 0.0);
  for (int a = 1; a <= mol.NATREAL; ++a)
    for (int k = mol.ORBFST(a); k <= mol.ORBLST(a); ++k)
      q[static_cast<std::size_t>(a - 1)] += DENSMAT.PTOT(packedIndex(k, k));
  return q;
}

// Cartesian coordinates of the real atoms of the final geometry, 3 per atom.
inline Array2<double> finalCoordinates() {
  Array2<double> xyz("test.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);
  return xyz;
}

// The first line at or after `from` that holds `text`, or lines.size().
inline std::size_t findLine(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
  for (std::size_t k = from; k < lines.size(); ++k)
    if (lines[k].find(text) != std::string::npos) return k;
  return lines.size();
}

}  // namespace quelt::testing
