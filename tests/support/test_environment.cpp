// Linked into every test binary: the environment the tests expect, whoever runs them (ctest,
// a debugger, the binary by hand).
#include <cstdlib>

// Leaks inside system libraries we cannot fix: fontconfig's caches and Mesa's llvmpipe JIT. Narrow
// on purpose: a leak in our own code still fails the test.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libLLVM\n"
         "leak:libgallium\n"
         "leak:swrast_dri.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libSDL2\n"
         "leak:libdbus\n"
         "leak:libX11.so\n";
}

namespace {

// No sound card on test machines: OpenAL and SDL get their silent backends unless told otherwise.
const bool kEnvironmentSet = [] {
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace
