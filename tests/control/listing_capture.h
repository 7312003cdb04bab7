// The listing (unit 6) caught in a file while a routine runs, and read back as lines.
#pragma once
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "shared/stop.h"
#include "shared/units.h"

namespace quelt::testing {

// Catches everything written to the listing while it lives; lines() closes the file and
// returns what was written. The file is removed on both ends.
class Listing {
 public:
  explicit Listing(std::string name) : name_(std::move(name)) {
    std::remove(name_.c_str());
    OPEN(6, name_);
  }
  ~Listing() {
    if (open_) CLOSE(6);
    std::remove(name_.c_str());
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  std::vector<std::string> lines() {
    if (open_) CLOSE(6);
    open_ = false;
    std::ifstream in(name_);
    std::vector<std::string> out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
  }

 private:
  std::string name_;
  bool open_ = true;
};

// What a routine wrote to the listing, and whether it stopped the run.
struct Listed {
  std::vector<std::string> lines;
  bool stopped = false;
};

// Runs body with the listing on the named file; a stop of the run ends body and is reported.
template <class Body>
Listed captureListing(const std::string& name, Body&& body) {
  Listing listing(name);
  Listed out;
  try {
    body();
  } catch (const StopRun&) {
    out.stopped = true;
  }
  out.lines = listing.lines();
  return out;
}

}  // namespace quelt::testing
