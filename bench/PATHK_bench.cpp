// Whole jobs of the ethane rotation (MNDO, default criteria), each run as the program runs it
// from its data file: the constant-step path of 37 points from 0 to 360 degrees, one default
// optimisation from a nearby start (the 0-degree optimum turned to 10 degrees, as the path's
// second point starts), and a single point for the job's fixed costs (reading, set-up, one
// SCF, the report). The path job of 37 points should take at most 37 such optimisation jobs;
// the shorter paths show what the first point and each further one cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/control.h"
#include "program/program.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace {

using namespace quelt;

const char* const kStart = R"( C
 C    1.54  1
 H    1.10  1   110.0  1     0.0  0    1  2
 H    1.10  1   110.0  1   120.0  1    1  2  3
 H    1.10  1   110.0  1   240.0  1    1  2  3
 H    1.10  1   110.0  1     0.0 FLAG    2  1  3
 H    1.10  1   110.0  1   120.0  1    2  1  6
 H    1.10  1   110.0  1   240.0  1    2  1  6
)";

std::string ethane(const std::string& flag) {
  std::string g = kStart;
  g.replace(g.find("FLAG"), 4, flag);
  return g;
}

std::vector<std::string> lines(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> r;
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

// Runs the program on the data in the bench's folder, its console lines to /dev/null; the
// listing is left for the checks.
void runJob(const std::string& data) {
  std::ofstream("FOR005") << data;
  for (const char* f : {"FOR006", "FOR012", "FOR011", "FOR009", "FOR010"}) std::filesystem::remove(f);
  std::fflush(stdout);
  const int console = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  try {
    QUELT();
  } catch (const StopRun&) {
  }
  closeAllUnits();
  std::fflush(stdout);
  dup2(console, 1);
  close(null);
  close(console);
}

int countLines(const std::string& text) {
  int n = 0;
  for (const auto& l : lines("FOR006")) n += l.find(text) != std::string::npos;
  return n;
}

struct Folder {
  Folder() {
    static bool ready = false;
    if (!ready) {
      initialiseStorage(kSize220);
      loadInitialData();
      ready = true;
    }
    std::filesystem::path p = std::filesystem::temp_directory_path() / "quelt_pathk_bench";
    std::filesystem::create_directories(p);
    std::filesystem::current_path(p);
  }
};

// The 0-degree optimum with its dihedral turned to 10 degrees and held there.
std::string nearbyStart() {
  runJob(" \n ETHANE ECLIPSED\n\n" + ethane("0") + "\n");
  const std::vector<std::string> a = lines("FOR012");
  std::size_t at = 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].find("FINAL GEOMETRY OBTAINED") != std::string::npos) at = k;
  std::string g;
  for (std::size_t i = at + 4, atom = 1; i < a.size() && !a[i].empty(); ++i, ++atom) {
    std::istringstream in(a[i]);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (atom == 6) f[5] = "10.0";
    std::string line;
    for (std::size_t k = 0; k + 1 < f.size(); ++k) line += " " + f[k];  // the charge column goes
    g += line + "\n";
  }
  return g;
}

// The path job with its first POINT= points from 0 degrees, 10 degrees apart.
void BM_PATHK_Ethane(benchmark::State& state) {
  Folder folder;
  const int points = static_cast<int>(state.range(0));
  const std::string data =
      " STEP=10 POINT=" + std::to_string(points) + "\n ETHANE ROTATION\n\n" + ethane("-1") + "\n";
  for (auto _ : state) runJob(data);
  if (countLines("          VARIABLE        FUNCTION") != points) state.SkipWithError("the path lost points");
}

void BM_FLEPO_EthaneNearbyStart(benchmark::State& state) {
  Folder folder;
  const std::string data = " \n ETHANE AT 10 DEGREES\n\n" + nearbyStart() + "\n";
  for (auto _ : state) runJob(data);
  if (countLines("FINAL HEAT OF FORMATION") != 1) state.SkipWithError("the optimisation did not end with a report");
}

void BM_COMPFG_EthaneJobFixedCosts(benchmark::State& state) {
  Folder folder;
  const std::string data = " 1SCF\n ETHANE\n\n" + ethane("1") + "\n";
  for (auto _ : state) runJob(data);
  if (countLines("FINAL HEAT OF FORMATION") != 1) state.SkipWithError("the single point did not end with a report");
}

BENCHMARK(BM_PATHK_Ethane)->Arg(37)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLEPO_EthaneNearbyStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_COMPFG_EthaneJobFixedCosts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
