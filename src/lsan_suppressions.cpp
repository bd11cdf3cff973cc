// Linked into the game and every test binary: leaks inside system libraries we cannot fix
// (fontconfig's caches, Mesa's llvmpipe JIT, SDL and X). Narrow on purpose: a leak in our own code
// still fails a sanitizer run. Read by LeakSanitizer only; inert in other builds.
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
