// Helpers for the tests that run the whole program on a data file in the current (scratch)
// folder: the run itself, and the numbers the tests read back from the listing and the files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"

namespace quelt::testing {

// Whitespace-separated numbers of a line.
inline std::vector<double> numbersOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> r;
  for (double v; in >> v;) r.push_back(v);
  return r;
}

struct ProgramRun {
  int status = -1;
  std::vector<std::string> listing;
  std::string stdoutText;

  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : listing) n += l.find(text) != std::string::npos;
    return n;
  }
  // The number after key on every listing line that holds it, in order.
  std::vector<double> numbersAfter(const std::string& key) const {
    std::vector<double> r;
    for (const auto& l : listing) {
      const auto at = l.find(key);
      if (at != std::string::npos) r.push_back(std::stod(l.substr(at + key.size())));
    }
    return r;
  }
  // The lines that follow the first line holding key, up to the next empty line.
  std::vector<std::string> blockAfter(const std::string& key, std::size_t skip = 0) const {
    std::vector<std::string> r;
    for (std::size_t k = 0; k < listing.size(); ++k) {
      if (listing[k].find(key) == std::string::npos) continue;
      for (std::size_t i = k + 1 + skip; i < listing.size() && !listing[i].empty(); ++i) r.push_back(listing[i]);
      break;
    }
    return r;
  }
};

// Runs the program on data as FOR005; the files of an earlier run stay unless the caller
// removes them (a RESTART job needs them).
inline ProgramRun runProgram(const std::string& data) {
  ScratchFolder::write("FOR005", data);
  std::filesystem::remove("FOR006");
  ProgramRun r;
  r.status = std::system((std::string(QUELT_PROGRAM) + " > stdout.txt 2> stderr.txt").c_str());
  EXPECT_EQ(ScratchFolder::read("stderr.txt"), "");
  r.listing = ScratchFolder::lines("FOR006");
  r.stdoutText = ScratchFolder::read("stdout.txt");
  return r;
}

inline std::string jobText(const std::string& keys, const std::string& title, const std::string& geometry,
                           const std::string& after = "") {
  return " " + keys + "\n " + title + "\n\n" + geometry + "\n" + after;
}

// The geometry lines of the last "FINAL GEOMETRY OBTAINED" block of an archive file.
inline std::string lastArchivedGeometry(const std::string& archive) {
  const std::vector<std::string> a = ScratchFolder::lines(archive);
  std::size_t at = a.size();
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].find("FINAL GEOMETRY OBTAINED") != std::string::npos) at = k;
  std::string g;
  for (std::size_t i = at + 4; i < a.size() && !a[i].empty(); ++i) g += a[i] + "\n";
  return g;
}

// Ethane with the dihedral H6-C2-C1-H3 given (degrees) and flagged: 1 optimised, 0 fixed, -1
// the path coordinate. The other methyl hydrogens of C2 are placed from H6, so the group turns
// as one.
inline std::string ethane(double dihedral, int flag) {
  return " C\n C    1.54  1\n H    1.10  1   110.0  1     0.0  0    1  2\n"
         " H    1.10  1   110.0  1   120.0  1    1  2  3\n H    1.10  1   110.0  1   240.0  1    1  2  3\n"
         " H    1.10  1   110.0  1  " +
         std::to_string(dihedral) + " " + std::to_string(flag) +
         "    2  1  3\n H    1.10  1   110.0  1   120.0  1    2  1  6\n"
         " H    1.10  1   110.0  1   240.0  1    2  1  6\n";
}

// The points of a path or grid as its drivers print them after every point: the lines that
// begin with " :", their numbers.
inline std::vector<std::vector<double>> pointLines(const ProgramRun& r) {
  std::vector<std::vector<double>> p;
  for (const auto& l : r.listing)
    if (l.rfind(" :", 0) == 0) p.push_back(numbersOf(l.substr(2)));
  return p;
}

}  // namespace quelt::testing
