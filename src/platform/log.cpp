/*
 * Routes each log line to one place: the innermost capture, else the open file, else stderr. The
 * choice is made anew on every write from shared globals, which the setters here and the lifetime
 * of captures change. The level threshold applies to stderr alone.
 */
#include "platform/log.h"

#include <cstdio>

#include "platform/engine.h"
#include "platform/time.h"

namespace platform {
namespace {
LogCapture* g_capture = nullptr;
LogLevel g_stderrLevel = LogLevel::Info;
std::FILE* g_file = nullptr;

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  if (g_capture) {
    g_capture->lines_.push_back({level, std::string(text)});
    return;
  }
  if (g_file) {
    // Game time is asked for only while an engine exists; lines before or after that are stamped
    // 0.
    const double t = Engine::HasCurrent() ? Time::GameTime() : 0.0;
    std::fprintf(g_file, "%9.3f [%s] %.*s\n", t, Prefix(level), static_cast<int>(text.size()), text.data());
    std::fflush(g_file);  // a crash must not lose the lines before it
    return;
  }
  if (level < g_stderrLevel) return;
  std::fprintf(stderr, "[%s] %.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
}

void Log::SetStderrLevel(LogLevel level) { g_stderrLevel = level; }

bool Log::OpenFile(const std::string& path) {
  // Closes the old file first. If the open fails g_file is null, so lines go to stderr again.
  CloseFile();
  g_file = std::fopen(path.c_str(), "w");
  return g_file != nullptr;
}

void Log::CloseFile() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}

// outer_ links the captures into a stack, so they must be destroyed in reverse order of creation.
LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }
LogCapture::~LogCapture() { g_capture = outer_; }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace platform
