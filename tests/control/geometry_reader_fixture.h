// The areas of a fresh run for one call of a geometry reader on a data text, with the listing
// it left.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "scratch_folder.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt::testing {

class GeometryReaderTest : public ::testing::Test {
 protected:
  // The readers GETGEO and GETGEG take the same arguments.
  using Reader = void (*)(int, Array1<int>&, Array2<double>&, Array2<int>&, Array1<int>&, Array1<int>&,
                          Array1<int>&, const Array1<double>&, int&, int&);

  void SetUp() override {
    initialiseStorage(kSize220);
    masses.resize(kElements);
    for (const ElementRow& e : elementRows()) masses(e.code) = e.mass;
    flags.resize(3, SIZES.atoms);
  }

  // Runs the reader on unit 5 holding `data`; true when it returned, false when it stopped the run.
  bool run(Reader reader, const std::string& data) {
    CLOSE(5, true);
    CLOSE(6, true);
    ScratchFolder::write("data", data);
    OPEN(5, "data");
    OPEN(6, "listing");
    bool returned = true;
    try {
      reader(5, ZMCONN.ATLAB, GEOARR.GEO, flags, ZMCONN.NA, ZMCONN.NB, ZMCONN.NC, masses, count, kind);
    } catch (const StopRun&) {
      returned = false;
    }
    flushAllUnits();
    listing = ScratchFolder::lines("listing");
    return returned;
  }

  std::string wholeListing() const {
    std::string s;
    for (const auto& l : listing) s += l + "\n";
    return s;
  }

  ScratchFolder folder;
  Array1<double> masses{"masses"};
  Array2<int> flags{"flags"};
  int count = -99;
  int kind = -99;
  std::vector<std::string> listing;
};

}  // namespace quelt::testing
