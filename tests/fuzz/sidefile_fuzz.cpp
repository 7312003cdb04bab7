// sidefile_fuzz - runs the program's restarting jobs on damaged copies of the side files that
// real jobs wrote: restart files of the optimiser, of eigenvector following, of the force
// constants and of the two gradient-norm minimisers, and density files of RHF and UHF jobs.
// The damage is a cut, flipped bytes, a length marker of another size, a real that is not
// finite, an outsized counter, a missing file, or the file of another molecule or of another
// driver. Every run must end as datafile_fuzz demands, with a listing of sensible size that
// prints no value that is not a number. Inputs come from a seeded generator; the count and the
// time are bounded. A failing case is saved as a folder that --replay runs again.
//
// Usage: sidefile_fuzz PROGRAM WORK_DIR [--seed N] [--count N] [--seconds S]
//        sidefile_fuzz PROGRAM WORK_DIR --replay CASE_DIR...
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fuzz_case.h"

namespace fs = std::filesystem;
using quelt::testing::Files;
using quelt::testing::Outcome;
using quelt::testing::slurp;
using quelt::testing::spill;

namespace {

constexpr int kRunSeconds = 60;                     // one run longer than this is a hang
constexpr std::size_t kLargestListing = 10'000'000;  // bytes a small job's listing may take

// A job that leaves side files behind, and the job that reads them again.
struct Driver {
  const char* name;
  const char* writes;  // keywords of the job that writes the files
  const char* reads;   // keywords of the job that reads them
  std::vector<std::string> files;
};
const Driver kDrivers[] = {
    {"optimiser", " MNDO DUMP=0", " MNDO RESTART", {"FOR009", "FOR010"}},
    {"eigenvector following", " MNDO EF DUMP=0.00001", " MNDO EF RESTART", {"FOR009", "FOR010"}},
    {"force constants", " MNDO FORCE DUMP=0", " MNDO FORCE RESTART", {"FOR009"}},
    {"least squares", " MNDO NLLSQ DUMP=0", " MNDO NLLSQ RESTART", {"FOR009", "FOR010"}},
    {"SIGMA", " MNDO SIGMA DUMP=0", " MNDO SIGMA RESTART", {"FOR009", "FOR010"}},
    {"density", " MNDO 1SCF DENOUT", " MNDO 1SCF OLDENS", {"FOR010"}},
    {"UHF density", " MNDO 1SCF UHF DENOUT", " MNDO 1SCF UHF OLDENS", {"FOR010"}},
};

const char* const kMolecules[] = {
    " O\n H 0.96 1\n H 0.96 1 104.5 1 0.0 0 1 2\n",
    " N\n H 1.01 1\n H 1.01 1 106.0 1\n H 1.01 1 106.0 1 112.0 1 1 2 3\n",
};

std::string dataFile(const char* keys, int molecule) {
  return std::string(keys) + "\n SIDE-FILE FUZZ\n\n" + kMolecules[molecule] + "\n";
}

// The side files each driver writes for each molecule, from one real run each.
using Written = std::vector<std::vector<Files>>;  // [driver][molecule]

bool writeSideFiles(const fs::path& program, const fs::path& work, Written& written) {
  written.assign(std::size(kDrivers), std::vector<Files>(std::size(kMolecules)));
  for (std::size_t d = 0; d < std::size(kDrivers); ++d)
    for (std::size_t m = 0; m < std::size(kMolecules); ++m) {
      const Outcome o = quelt::testing::runFuzzCase(program, work, {{"FOR005", dataFile(kDrivers[d].writes, static_cast<int>(m))}},
                                                    kRunSeconds);
      if (!o.ok) {
        std::cerr << "The " << kDrivers[d].name << " job could not write its files: " << o.why << "\n";
        return false;
      }
      for (const std::string& f : kDrivers[d].files) {
        if (!fs::exists(work / f)) {
          std::cerr << "The " << kDrivers[d].name << " job left no " << f << "\n";
          return false;
        }
        written[d][m][f] = slurp(work / f);
      }
    }
  return true;
}

// Where the records of a framed file start (each at its leading length marker).
std::vector<std::size_t> recordStarts(const std::string& s) {
  std::vector<std::size_t> at;
  for (std::size_t p = 0; p + 8 <= s.size();) {
    std::uint32_t n;
    std::memcpy(&n, s.data() + p, 4);
    if (p + 8 + n > s.size()) break;
    at.push_back(p);
    p += 8 + n;
  }
  return at;
}

void putBytes(std::string& s, std::size_t at, const void* v, std::size_t n) {
  if (at + n <= s.size()) std::memcpy(s.data() + at, v, n);
}

// One kind of damage, drawn at random, done to one file.
std::string damage(std::mt19937& g, std::string s) {
  if (s.empty()) return s;
  const std::vector<std::size_t> starts = recordStarts(s);
  const std::size_t anywhere = g() % s.size();
  // A 4-byte boundary inside the body of one record, where an integer or a real may begin.
  auto inRecord = [&]() -> std::size_t {
    if (starts.empty()) return anywhere;
    const std::size_t at = starts[g() % starts.size()];
    std::uint32_t n;
    std::memcpy(&n, s.data() + at, 4);
    return n < 4 ? at : at + 4 + 4 * (g() % (n / 4));
  };
  switch (g() % 8) {
    case 0:  // cut short
      return s.substr(0, anywhere);
    case 1:  // flipped bytes
      for (int k = 1 + static_cast<int>(g() % 8); k > 0; --k) s[g() % s.size()] = static_cast<char>(g() % 256);
      return s;
    case 2: {  // a length marker of another size
      if (starts.empty()) return s;
      const std::uint32_t sizes[] = {0xffffffffu, 0x7fffffffu, 0u, 8u, static_cast<std::uint32_t>(g())};
      const std::uint32_t v = sizes[g() % std::size(sizes)];
      putBytes(s, starts[g() % starts.size()] + (g() % 2 == 0 ? 0 : 4), &v, 4);
      return s;
    }
    case 3:
    case 4: {  // a real that is not finite, where a real of the record may stand
      const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
      const double v = values[g() % std::size(values)];
      putBytes(s, inRecord(), &v, 8);
      return s;
    }
    case 5:
    case 6: {  // an outsized counter
      const std::int32_t values[] = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), -1};
      const std::int32_t v = values[g() % std::size(values)];
      putBytes(s, inRecord(), &v, 4);
      return s;
    }
    default:  // left as it is, for a swap to carry the damage
      return s;
  }
}

Files makeCase(std::mt19937& g, const Written& written) {
  const std::size_t d = g() % std::size(kDrivers), m = g() % std::size(kMolecules);
  Files f{{"FOR005", dataFile(kDrivers[d].reads, static_cast<int>(m))}};
  // Mostly the job's own files; now and then those of the other molecule or of another driver.
  std::size_t fromD = d, fromM = m;
  switch (g() % 8) {
    case 0: fromM = (m + 1) % std::size(kMolecules); break;
    case 1: fromD = g() % std::size(kDrivers); break;
    default: break;
  }
  for (const auto& [name, bytes] : written[fromD][fromM]) {
    if (g() % 10 == 0) continue;  // missing
    f[name] = g() % 4 == 0 ? bytes : damage(g, bytes);
  }
  return f;
}

Outcome runCase(const fs::path& program, const fs::path& work, const Files& files) {
  const Outcome run = quelt::testing::runFuzzCase(program, work, files, kRunSeconds);
  if (!run.ok) return run;
  const std::string listing = slurp(work / "FOR006");
  if (listing.size() > kLargestListing) return {false, "a listing of " + std::to_string(listing.size()) + " bytes"};
  for (const char* word : {"NaN", "nan", "Infinity", "Inf "})
    if (listing.find(word) != std::string::npos) return {false, std::string("the listing prints ") + word};
  return {true, ""};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "Usage: sidefile_fuzz PROGRAM WORK_DIR [--seed N] [--count N] [--seconds S]\n"
                 "       sidefile_fuzz PROGRAM WORK_DIR --replay CASE_DIR...\n";
    return 2;
  }
  const fs::path program = fs::absolute(argv[1]), workRoot = fs::absolute(argv[2]);
  if (!fs::exists(program)) {
    std::cerr << "No program " << program << "\n";
    return 2;
  }
  const fs::path work = workRoot / "run";
  auto run = [&](const Files& f) { return runCase(program, work, f); };
  if (argc > 3 && std::string(argv[3]) == "--replay")
    return quelt::testing::replayFuzzCases(argc, argv, 4, run) == 0 ? 0 : 1;

  const quelt::testing::FuzzBounds bounds = quelt::testing::readFuzzBounds(argc, argv, 3, {20261227, 200, 6.0});
  Written written;
  if (!writeSideFiles(program, work, written)) return 1;
  std::mt19937 g(bounds.seed);
  const int failures = quelt::testing::runFuzzCases(
      bounds, [&] { return makeCase(g, written); }, run, workRoot,
      "sidefile_fuzz " + program.string() + " " + workRoot.string(), "damaged side-file sets");
  return failures == 0 ? 0 : 1;
}
