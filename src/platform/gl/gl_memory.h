#pragma once
// How much graphics memory the current GL context's driver reports, in MB: the NVX and ATI
// memory queries where the driver offers them; a software rasteriser (llvmpipe, softpipe) counts
// as 512 MB; 512 too when the driver says nothing.
#include <string>

namespace platform::gl {
int GraphicsMemoryMB(std::string* how = nullptr);
}
