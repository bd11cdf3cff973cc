#pragma once
// The engine's log: plain lines at three levels. Lines go to stderr unless a capture is installed
// (tests use LogCapture to assert on what was logged).
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
};

namespace Log {
void Write(LogLevel level, std::string_view text);
inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }

template <typename... A>
void Infof(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
template <typename... A>
void Warningf(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <typename... A>
void Errorf(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }

// Lines below this level are dropped when they would go to stderr (captures see everything).
// Headless commands raise it to Warning so that their output stays readable.
void SetStderrLevel(LogLevel level);
// From now on every line (info and up) goes to this file, stamped with the game time, instead of
// stderr (captures still come first). False when the file cannot be written.
bool OpenFile(const std::string& path);
void CloseFile();
}  // namespace Log

// While alive, every log line is recorded here instead of going to stderr. Captures nest: the
// innermost one receives the lines.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(std::string_view text) const;                        // any line containing text
  int Count(std::string_view text) const;                            // lines containing text
  bool Contains(LogLevel level, std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  friend void Log::Write(LogLevel, std::string_view);
  std::vector<LogLine> lines_;
  LogCapture* outer_;
};

}  // namespace platform
