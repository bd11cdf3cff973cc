// Linked into every test binary: the environment the tests expect, whoever runs them (ctest,
// a debugger, the binary by hand).
#include <cstdlib>

// The LeakSanitizer suppressions come from src/lsan_suppressions.cpp, shared with the game.

namespace {

// No sound card on test machines: OpenAL and SDL get their silent backends unless told otherwise.
const bool kEnvironmentSet = [] {
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace
