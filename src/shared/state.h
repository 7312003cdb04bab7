// Private state of the routines: every routine that keeps values between calls holds them in
// one named struct and registers its reset here, once, at static initialisation. State that
// lasts a job is reset at job set-up; state that lasts a run is reset at the start of a run.
// The unit-test main resets everything before each test, so tests never depend on their order.
//
//   struct FlepoState { int cycles = 0; ... };
//   FlepoState flepo;
//   const StateReset flepoReset("FLEPO", Lifetime::Job, [] { flepo = FlepoState{}; });
#pragma once

namespace quelt {

enum class Lifetime {
  Job,  // reset before every job
  Run,  // reset at the start of a run (and before each unit test)
};

// Registers one reset at static initialisation; keep the object at namespace scope beside the
// state it resets.
class StateReset {
 public:
  StateReset(const char* owner, Lifetime lifetime, void (*reset)());
};

// Job set-up: resets every state registered with Lifetime::Job.
void resetJobState();

// Start of a run: resets every registered state, run and job alike.
void resetRunState();

// How many resets are registered (for the tests of the registry).
int registeredStateCount();

}  // namespace quelt
