// datafile_fuzz - runs the program on random and mutated data files and checks that it never
// crashes: every run ends with exit status 0, or 1 with a message on standard error, never by a
// signal, a sanitizer report or a hang. Inputs come from a seeded generator, so a run is
// repeatable; the count and the time are bounded. A failing input is saved as a folder that
// --replay runs again, so every crash found becomes a fixture.
//
// Usage: datafile_fuzz PROGRAM WORK_DIR SEED_DIR [--seed N] [--count N] [--seconds S]
//        datafile_fuzz PROGRAM WORK_DIR --replay CASE_DIR...
// SEED_DIR holds data files (*.dat) to mutate; a CASE_DIR holds FOR005 and any side files.
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_case.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunSeconds = 20;  // one run longer than this is a hang

using quelt::testing::Files;
using quelt::testing::loadFuzzCase;
using quelt::testing::Outcome;
using quelt::testing::slurp;
using quelt::testing::spill;

// Pieces the generator builds lines from: keywords with and without values, the continuation
// marks, numbers of every shape the number reader meets, and geometry-like lines.
const std::string kPieces[] = {
    " 0SCF", "0SCF", " +", "+", "&", " &", "SETUP", " SETUP", "SETUP=", "SETUP=SIDE", "SETUP=../x",
    " T=", "T=1E999", " T=2H", "DUMP=1.5E-", " 1SCF", " RESTART", " EF", " TS", " GEO-OK", " SADDLE",
    " NOLOG", " NOXYZ", " ECHO", " OLDGEO", " AIGIN", " AIGOUT", " CHARGE=-2", " PM3", " AM1", "MINDO",
    " DEBUG", " XYZ", " STEP1", " POINT=10", " STEP=0.1", " GRAD", "--5", "-.5", "+.", "1.2.3", "12-3",
    "1E", "1E-", "1D+308", "9E307", "0E999", "-1E999", ".", "-", "E5", "123456789012345678901234567890",
    " NULL ", "    NULL  ", " C", " H", " O", " XX", " Tv", " 1.0 1 0.0 0 0.0 0 0 0 0", "  1.4  1  109.5 1",
    "\t", ",", "=", "  ", " ", "\x01", "\x7f", "\xff", std::string(1, '\0'),
};

std::string randomLine(std::mt19937& g) {
  std::string line;
  const int pieces = static_cast<int>(g() % 8);
  for (int k = 0; k < pieces; ++k) line += kPieces[g() % std::size(kPieces)];
  switch (g() % 10) {
    case 0: line.append(g() % 200, static_cast<char>('A' + g() % 26)); break;  // long
    case 1:
      for (int k = g() % 40; k > 0; --k) line.push_back(static_cast<char>(g() % 256));  // bytes
      break;
    case 2: line.clear(); break;  // blank line
    default: break;
  }
  if (g() % 8 == 0) line += '\r';
  return line;
}

std::string randomText(std::mt19937& g, int maxLines) {
  std::string text;
  for (int n = static_cast<int>(g() % (maxLines + 1)); n > 0; --n) text += randomLine(g) + "\n";
  if (!text.empty() && g() % 5 == 0) text.pop_back();  // no line end at the end
  return text;
}

std::string mutate(std::mt19937& g, std::string s) {
  for (int k = 1 + static_cast<int>(g() % 6); k > 0; --k) {
    const std::size_t at = s.empty() ? 0 : g() % (s.size() + 1);
    switch (g() % 6) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(g() % 256);
        break;
      case 1: s.insert(at, randomLine(g) + "\n"); break;
      case 2:
        if (at < s.size()) s.erase(at, g() % 40);
        break;
      case 3: s.insert(at, std::string(1 + g() % 300, static_cast<char>(' ' + g() % 95))); break;
      case 4: s = s.substr(0, at); break;  // cut short
      case 5:
        if (at < s.size()) s.insert(at, s.substr(at, g() % 200));  // repeat a stretch
        break;
    }
  }
  return s;
}

// Geometry jobs: keywords that steer the job reader, then atom lines of every notation the
// readers know (internal, Cartesian, Gaussian-style with named values), with flags, reference
// atoms and labels drawn wide of the sensible, then symmetry, path-point or velocity lines.
const std::string kGeometryKeys[] = {
    " 0SCF", " XYZ", " AIGIN", " AIGOUT", " OLDGEO", " ECHO", " SYM", " STEP=0.1", " POINT=5", " POINTS",
    " STEP1", " FORCE", " NOXYZ", " NOLOG", " VELO", " DRC", " NLLSQ", " SIGMA", " STEP=-1", " POINT=300",
};
const std::string kSymbols[] = {"C", "H", "O", "N", "XX", "X", "Tv", "TV", "Cb", "+", "--", "Cl35", "C13", "Q",
                                "0", "99", "107", "-3", "108", "h", "c(ring)"};
const std::string kNumbers[] = {"0", "0.0", "1", "-1", "2", "1.09", "1.4", "104.5", "109.5", "180", "360", "-120",
                                "1E5", "-0.0", "1E-20", "R1", "A1", "-D1", "T", "3", "5", "250"};

std::string pick(std::mt19937& g, const std::string* list, std::size_t n) { return list[g() % n]; }

std::string atomLine(std::mt19937& g) {
  std::string line = " " + pick(g, kSymbols, std::size(kSymbols));
  for (int k = static_cast<int>(g() % 11); k > 0; --k) line += " " + pick(g, kNumbers, std::size(kNumbers));
  return line;
}

std::string geometryJobs(std::mt19937& g) {
  std::string text;
  for (int job = 1 + static_cast<int>(g() % 3); job > 0; --job) {
    std::string keys;
    for (int k = static_cast<int>(g() % 4); k > 0; --k) keys += pick(g, kGeometryKeys, std::size(kGeometryKeys));
    text += (keys.empty() ? " 0SCF" : keys) + "\n TITLE\n COMMENT\n";
    const int atoms = static_cast<int>(g() % 14);
    for (int a = 0; a < atoms; ++a) text += atomLine(g) + "\n";
    if (g() % 4 == 0) text += "\n R1 1.0\n A1 100\n D1 120\n";  // named values
    text += "\n";
    for (int k = static_cast<int>(g() % 3); k > 0; --k) {  // symmetry, path or velocity lines
      for (int n = static_cast<int>(g() % 6); n > 0; --n) text += " " + pick(g, kNumbers, std::size(kNumbers));
      text += "\n";
    }
    if (g() % 2 == 0) text += "\n";
  }
  return text;
}

Files makeCase(std::mt19937& g, const std::vector<std::string>& seeds) {
  Files f;
  const unsigned kind = g() % 4;
  if (kind == 0) f["FOR005"] = g() % 2 == 0 ? geometryJobs(g) : mutate(g, geometryJobs(g));
  else if (!seeds.empty() && kind != 1) f["FOR005"] = mutate(g, seeds[g() % seeds.size()]);
  else f["FOR005"] = randomText(g, 20);
  if (g() % 2 == 0) f["SETUP"] = randomText(g, 3);
  if (g() % 4 == 0) f["SIDE"] = randomText(g, 3);
  if (g() % 5 == 0) f["SHUTDOWN"] = randomText(g, 2);
  return f;
}

Outcome runCase(const fs::path& program, const fs::path& work, const Files& files) {
  const Outcome run = quelt::testing::runFuzzCase(program, work, files, kRunSeconds);
  if (!run.ok) return run;
  // The working copy of the data file holds whole lines of exactly 80 columns.
  const std::string copy = slurp(work / "quelt6.tmp");
  for (std::size_t from = 0; from < copy.size();) {
    const std::size_t end = copy.find('\n', from);
    if (end == std::string::npos) return {false, "quelt6.tmp ends inside a line"};
    if (end - from != 80) return {false, "quelt6.tmp has a line of " + std::to_string(end - from) + " columns"};
    from = end + 1;
  }
  return {true, ""};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "Usage: datafile_fuzz PROGRAM WORK_DIR SEED_DIR [--seed N] [--count N] [--seconds S]\n"
                 "       datafile_fuzz PROGRAM WORK_DIR --replay CASE_DIR...\n";
    return 2;
  }
  const fs::path program = fs::absolute(argv[1]), workRoot = fs::absolute(argv[2]);
  if (!fs::exists(program)) {
    std::cerr << "No program " << program << "\n";
    return 2;
  }
  const fs::path work = workRoot / "run";
  auto run = [&](const Files& f) { return runCase(program, work, f); };
  if (std::string(argv[3]) == "--replay") return quelt::testing::replayFuzzCases(argc, argv, 4, run) == 0 ? 0 : 1;

  const quelt::testing::FuzzBounds bounds = quelt::testing::readFuzzBounds(argc, argv, 4, {20240611, 300, 4.0});
  std::vector<std::string> seeds;
  for (const auto& e : fs::directory_iterator(argv[3]))
    if (e.path().extension() == ".dat") seeds.push_back(slurp(e.path()));
  std::mt19937 g(bounds.seed);
  const int failures = quelt::testing::runFuzzCases(
      bounds, [&] { return makeCase(g, seeds); }, run, workRoot,
      "datafile_fuzz " + program.string() + " " + workRoot.string(), "data files");
  return failures == 0 ? 0 : 1;
}
