// quelt220: the program with the size set of 220 atoms.
#include "control/control.h"
#include "program/program.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"

int main(int argc, char** argv) {
  return quelt::runProgram([] {
    quelt::initialiseStorage(quelt::kSize220);
    quelt::loadInitialData();
    return quelt::QUELT();
  }, argc, argv);
}
