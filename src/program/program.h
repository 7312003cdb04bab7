// The program: the main routine and its job loop, above every subsystem. It copies the data
// file, opens the listing, and for each job reads it, runs the one calculation its keywords
// choose with the steps that follow it, and writes the end-of-job lines. The three mains call
// QUELT after they have fixed the size set.
#pragma once

namespace quelt {

// The main routine: copies the data file, opens the listing and runs the jobs; returns 0.
int QUELT();
// Copies the data file FOR005, 80 columns a line, into quelt6.tmp, left open on unit 5.
void GETDA1();

}  // namespace quelt
