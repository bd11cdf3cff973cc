/*
 * Tries the sources in a fixed order, and a query that yields nothing positive falls through to
 * the next; it needs a current GL context.
 */
#include "platform/gl/gl_memory.h"

#include <cstring>

#include "platform/gl/gl_api.h"

namespace platform::gl {

namespace {
// Compares whole names one by one, so a longer name that merely contains the wanted one does not
// match.
bool HasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}
}  // namespace

int GraphicsMemoryMB(std::string* how) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string r = renderer ? renderer : "";
  if (r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
      r.find("Software") != std::string::npos) {
    if (how) *how = "software renderer (" + r + ")";
    return 512;
  }
  // Asking without the extension would raise a GL error. The value is in KB: 8388608 becomes 8192
  // MB.
  if (HasExtension("GL_NVX_gpu_memory_info")) {
    GLint kb = 0;
    glGetIntegerv(0x9047 /* GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kb);
    if (kb > 0) {
      if (how) *how = "GL_NVX_gpu_memory_info";
      return kb / 1024;
    }
  }
  if (HasExtension("GL_ATI_meminfo")) {
    // This query writes four integers, so the array must hold four; only the first is used.
    GLint info[4] = {};
    glGetIntegerv(0x87FC /* GL_TEXTURE_FREE_MEMORY_ATI */, info);
    if (info[0] > 0) {
      if (how) *how = "GL_ATI_meminfo (free texture memory)";
      return info[0] / 1024;
    }
  }
  if (how) *how = "not reported by the driver";
  return 512;
}

}  // namespace platform::gl
