// quelt420: the program with the size set of 420 atoms.
#include "control/control.h"
#include "program/program.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"

int main(int argc, char** argv) {
  return quelt::runProgram([] {
    quelt::initialiseStorage(quelt::kSize420);
    quelt::loadInitialData();
    return quelt::QUELT();
  }, argc, argv);
}
