// Whole-program runs for the tests: the program reads a data file as FOR005 in the current
// (scratch) folder, with no standard input and a time limit, so that a run that hangs fails
// its test instead of blocking the suite; the tests then read numbers back from the listing,
// standard output and error, and the side files.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../control/scratch_folder.h"
#include "run_in_folder.h"

namespace quelt::testing {

// Whitespace-separated numbers of a line.
inline std::vector<double> numbersOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> r;
  for (double v; in >> v;) r.push_back(v);
  return r;
}

// The number that follows key on a line that holds it.
inline double numberAfter(const std::string& line, const std::string& key) {
  return std::stod(line.substr(line.find(key) + key.size()));
}

// What a run left: how it ended, its listing and its standard output and error.
struct ProgramRun {
  bool ended = false;    // false when it could not start or was killed
  bool stopped = false;  // killed because the test asked (see RunSetup::whileRunning)
  int waitStatus = -1;   // as the wait for the program gave it
  int status = -1;       // the exit status; -1 when it did not exit
  std::vector<std::string> listing;
  std::string stdoutText;
  std::string stderrText;

  // How many listing lines hold text.
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : listing) n += l.find(text) != std::string::npos;
    return n;
  }
  // The number after key on every listing line that holds it, in order.
  std::vector<double> numbersAfter(const std::string& key) const {
    std::vector<double> r;
    for (const auto& l : listing)
      if (l.find(key) != std::string::npos) r.push_back(numberAfter(l, key));
    return r;
  }
  // The number after the last key of the listing; NaN when no line holds it.
  double lastNumberAfter(const std::string& key) const {
    const std::vector<double> all = numbersAfter(key);
    return all.empty() ? NAN : all.back();
  }
  // The lines that follow the first line holding key, skip lines on, up to the next empty line.
  std::vector<std::string> blockAfter(const std::string& key, std::size_t skip = 0) const {
    std::vector<std::string> r;
    for (std::size_t k = 0; k < listing.size(); ++k) {
      if (listing[k].find(key) == std::string::npos) continue;
      for (std::size_t i = k + 1 + skip; i < listing.size() && !listing[i].empty(); ++i)
        r.push_back(listing[i]);
      break;
    }
    return r;
  }
};

// How to run: files written into the folder first (name, text), the command-line arguments,
// the files of an earlier run to remove, the time limit, and what to do while the program runs
// (called about every millisecond, with the standard output so far in the file .stdout; the
// program is killed when it returns true).
struct RunSetup {
  std::vector<std::pair<std::string, std::string>> sideFiles = {};
  std::vector<std::string> arguments = {};
  std::vector<std::string> fresh = {"FOR006"};
  int seconds = 300;
  std::function<bool()> whileRunning = {};
};

// Runs the program on data as FOR005. The files of an earlier run other than those named
// fresh stay (a RESTART job needs them).
inline ProgramRun runProgram(const std::string& data, const RunSetup& setup = {}) {
  ScratchFolder::write("FOR005", data);
  for (const auto& [name, text] : setup.sideFiles) ScratchFolder::write(name, text);
  for (const std::string& name : setup.fresh) std::filesystem::remove(name);
  const Finish f = runInFolder(QUELT_PROGRAM, std::filesystem::current_path(), setup.seconds, {},
                               setup.arguments, setup.whileRunning);
  ProgramRun r;
  r.ended = f.started && f.ended;
  r.stopped = f.stopped;
  if (!f.started)
    ADD_FAILURE() << "the program did not start";
  else if (!f.ended && !f.stopped)
    ADD_FAILURE() << "the program did not end within " << setup.seconds << " s";
  r.waitStatus = f.status;
  r.status = r.ended && WIFEXITED(f.status) ? WEXITSTATUS(f.status) : -1;
  r.listing = ScratchFolder::lines("FOR006");
  r.stdoutText = ScratchFolder::read(".stdout");
  r.stderrText = ScratchFolder::read(".stderr");
  return r;
}

// Runs the program as runProgram does, and expects nothing on standard error.
inline ProgramRun runWithoutErrors(const std::string& data, const RunSetup& setup = {}) {
  ProgramRun r = runProgram(data, setup);
  EXPECT_EQ(r.stderrText, "");
  return r;
}

// A data file of one job: keywords, title, an empty comment line, the geometry, the blank line
// that ends it, and what follows it.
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

// The final internal coordinates of an archive: bond, angle and dihedral, one row per atom,
// from the last "FINAL GEOMETRY OBTAINED" block.
inline std::vector<std::vector<double>> archivedGeometry(const std::string& archive) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(lastArchivedGeometry(archive));
  for (std::string line; std::getline(lines, line) && line.find_first_not_of(' ') != std::string::npos;) {
    std::istringstream in(line);
    std::string symbol;
    double bond = 0, angle = 0, dihedral = 0;
    int f1 = 0, f2 = 0, f3 = 0;
    in >> symbol >> bond >> f1 >> angle >> f2 >> dihedral >> f3;
    rows.push_back({bond, angle, dihedral});
  }
  return rows;
}

// The numbers on the line after each "ROOT NO." line of the table that follows the line holding
// title, up to the next analysis: the frequencies of a vibration table, for one.
inline std::vector<double> tableValues(const std::vector<std::string>& l, const std::string& title) {
  std::vector<double> f;
  bool inside = false;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].find(title) != std::string::npos) {
      if (inside) break;
      inside = true;
      continue;
    }
    if (inside && l[i].find("ANALYSIS") != std::string::npos) break;
    if (!inside || l[i].find("ROOT NO.") == std::string::npos) continue;
    std::size_t j = i + 1;
    while (j < l.size() && l[j].find_first_not_of(' ') == std::string::npos) ++j;
    std::istringstream in(l[j]);
    for (double v; in >> v;) f.push_back(v);
  }
  return f;
}

// The points of a path or grid as its drivers print them after every point: the lines that
// begin with " :", their numbers.
inline std::vector<std::vector<double>> pointLines(const ProgramRun& r) {
  std::vector<std::vector<double>> p;
  for (const auto& l : r.listing)
    if (l.rfind(" :", 0) == 0) p.push_back(numbersOf(l.substr(2)));
  return p;
}

// A run that ends in a results report and an archive, as the optimisers' tests compare them.
struct OptimisationRun : ProgramRun {
  double heat = NAN;                          // the results report's final heat
  std::vector<std::vector<double>> geometry;  // the archive's final internal coordinates
};

// Runs the program with a fresh listing and archive FOR012; restart files, the stop file and
// the geometry log stay as they are.
inline OptimisationRun runOptimisation(const std::string& data, RunSetup setup = {}) {
  setup.fresh.push_back("FOR012");
  OptimisationRun o;
  static_cast<ProgramRun&>(o) = runProgram(data, setup);
  o.heat = o.lastNumberAfter("FINAL HEAT OF FORMATION =");
  o.geometry = archivedGeometry("FOR012");
  return o;
}

// Bond lengths within bondTol angstrom, angles and dihedrals (round the circle) within angleTol
// degrees.
inline void expectSameGeometry(const OptimisationRun& a, const OptimisationRun& b, double bondTol,
                               double angleTol) {
  ASSERT_EQ(a.geometry.size(), b.geometry.size());
  ASSERT_FALSE(a.geometry.empty());
  for (std::size_t i = 0; i < a.geometry.size(); ++i) {
    SCOPED_TRACE("atom " + std::to_string(i + 1));
    EXPECT_NEAR(a.geometry[i][0], b.geometry[i][0], bondTol);
    EXPECT_NEAR(a.geometry[i][1], b.geometry[i][1], angleTol);
    EXPECT_NEAR(std::remainder(a.geometry[i][2] - b.geometry[i][2], 360.0), 0.0, angleTol);
  }
}

}  // namespace quelt::testing
