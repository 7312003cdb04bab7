// Whole POLAR jobs of small molecules with three methods: the energy (E4) and dipole (DIP)
// estimates of the polarisability agree, the finite-field dipole is the one the results report
// prints, the principal-axes orientation changes neither the mean polarisability nor the
// dipole's size, and a later job of the run sees no field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

constexpr double kPi = 3.14159265358979323846;

std::string atom(const char* symbol, double x, double y, double z) {
  std::ostringstream s;
  s.precision(10);
  s << ' ' << symbol << ' ' << x << " 1 " << y << " 1 " << z << " 1\n";
  return s.str();
}

std::string water() { return testing::kShortWater; }
std::string ammonia() {
  const double r = 1.01, t = 106.7 * kPi / 180.0;
  // Three hydrogens at angle t to each other around the z axis.
  const double rho = r * std::sqrt(2.0 * (1.0 - std::cos(t)) / 3.0), h = -std::sqrt(r * r - rho * rho);
  std::string g = atom("N", 0, 0, 0);
  for (int k = 0; k < 3; ++k) g += atom("H", rho * std::cos(2 * kPi * k / 3), rho * std::sin(2 * kPi * k / 3), h);
  return g;
}
std::string methane() {
  const double a = 1.09 / std::sqrt(3.0);
  return atom("C", 0, 0, 0) + atom("H", a, a, a) + atom("H", -a, -a, a) + atom("H", -a, a, -a) + atom("H", a, -a, -a);
}
std::string benzene() {
  std::string g;
  for (int k = 0; k < 6; ++k) g += atom("C", 1.397 * std::cos(k * kPi / 3), 1.397 * std::sin(k * kPi / 3), 0);
  for (int k = 0; k < 6; ++k) g += atom("H", 2.481 * std::cos(k * kPi / 3), 2.481 * std::sin(k * kPi / 3), 0);
  return g;
}

struct Job {
  std::vector<std::string> lines;
  double number(const std::string& anchor, int field, int skip = 0) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(anchor) != std::string::npos) {
        std::istringstream in(lines[i + static_cast<std::size_t>(skip)]);
        std::string w;
        std::vector<double> v;
        while (in >> w) {
          try {
            std::size_t used = 0;
            const double d = std::stod(w, &used);
            if (used == w.size()) v.push_back(d);
          } catch (...) {
          }
        }
        if (field < static_cast<int>(v.size())) return v[static_cast<std::size_t>(field)];
        break;
      }
    ADD_FAILURE() << "no number " << field << " at " << anchor;
    return 0.0;
  }
  // The E4 and DIP polarisability of a row, the E4 one without the atomic contribution.
  std::pair<double, double> alpha(const std::string& label) const {
    const double atomic = number(" ATOMIC CONTRIBUTION TO THE POLARIZABILITY:", 0);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("POLARIZABILITY (ALPHA)") != std::string::npos)
        for (std::size_t k = i; k < lines.size(); ++k) {
          std::istringstream in(lines[k]);
          std::string w;
          double e4 = 0.0, dip = 0.0;
          if (in >> w && w == label && in >> e4 >> dip) return {e4 - (label.size() == 2 && label[0] == label[1] ? atomic : 0.0), dip};
        }
    ADD_FAILURE() << "no alpha row " << label;
    return {0.0, 0.0};
  }
};

std::vector<Job> runJobs(const std::string& method, const std::string& geometry) {
  std::string data;
  for (const char* keys : {"1SCF POLAR", "1SCF POLAR LET", "1SCF"})
    data += " " + std::string(keys) + " " + method + "\n TITLE\n \n" + geometry + "\n";
  const testing::ProgramRun r = testing::runProgram(data, {.fresh = {}});
  EXPECT_EQ(r.status, 0) << r.stderrText;
  std::vector<Job> jobs(1);
  for (const auto& l : r.listing) {
    jobs.back().lines.push_back(l);
    if (l.find("== QUELT DONE ==") != std::string::npos) jobs.emplace_back();
  }
  jobs.pop_back();
  return jobs;
}

struct Case {
  const char* name;
  std::string (*geometry)();
  const char* method;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class POLARRun : public ::testing::TestWithParam<Case> {
 protected:
  ScratchFolder folder_;
};

TEST_P(POLARRun, EnergyAndDipoleColumnsAgreeAndMatchTheReport) {
  const Case& c = GetParam();
  const auto jobs = runJobs(c.method, c.geometry());
  ASSERT_EQ(jobs.size(), 3u);
  double mean[2] = {}, size[2] = {};
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j == 0 ? "principal axes" : "LET");
    const Job& job = jobs[static_cast<std::size_t>(j)];
    double e4 = 0.0, dip = 0.0;
    for (const char* label : {"XX", "YY", "ZZ"}) {
      const auto a = job.alpha(label);
      e4 += a.first / 3.0;
      dip += a.second / 3.0;
    }
    EXPECT_NEAR(e4, dip, 0.01 * dip);
    for (const char* label : {"XX", "YY", "ZZ", "XY", "XZ", "YZ"}) {
      const auto a = job.alpha(label);
      EXPECT_NEAR(a.first, a.second, 0.01 * dip) << label;
    }
    // The report prints the dipole with three decimals.
    const double report = job.number(" SUM ", 3), polar = job.number("  (A.U.)", 0, 1);
    EXPECT_NEAR(polar, report, 0.001 + 0.0005);
    EXPECT_NEAR(job.number("  (A.U.)", 1, 1), polar, 0.001);
    mean[j] = job.number(" AVERAGE POLARIZABILITY:", 0, 1);
    size[j] = polar;
  }
  EXPECT_NEAR(mean[1], mean[0], 1e-4 * mean[0]);
  EXPECT_NEAR(size[1], size[0], 2e-6);
  // The third job has no POLAR: its heat is the heat of the first job's report, up to the looser
  // SCF criterion of a job without POLAR. A field left on would move it by tenths of a kcal/mol.
  EXPECT_NEAR(jobs[2].number("FINAL HEAT OF FORMATION =", 0), jobs[0].number("FINAL HEAT OF FORMATION =", 0), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Molecules, POLARRun,
                         ::testing::Values(Case{"WaterMNDO", water, "MNDO"}, Case{"WaterAM1", water, "AM1"},
                                           Case{"WaterPM3", water, "PM3"}, Case{"AmmoniaMNDO", ammonia, "MNDO"},
                                           Case{"AmmoniaAM1", ammonia, "AM1"}, Case{"AmmoniaPM3", ammonia, "PM3"},
                                           Case{"MethaneMNDO", methane, "MNDO"}, Case{"MethaneAM1", methane, "AM1"},
                                           Case{"MethanePM3", methane, "PM3"}, Case{"BenzeneMNDO", benzene, "MNDO"},
                                           Case{"BenzeneAM1", benzene, "AM1"}, Case{"BenzenePM3", benzene, "PM3"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace quelt
