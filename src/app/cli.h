#pragma once
// The `slipstream` command line.
//
//   slipstream [global options] [command [args...]]
//   global options: --help, --version, --data-dir DIR, --seed N, before the command or among its
//   options. A word in a command's value place is the command's ("prefs set K string -h" stores
//   "-h", "race --screenshot --help" names a file), and `--` ends the global options.
//
// Exit codes shared by every command: 0 success, 1 a runtime failure (reported on stderr as one
// line), 2 a usage error, 3 a race stopped at its --time-limit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct GlobalOptions {
  bool help = false;
  bool version = false;
  std::string dataDir;        // "" = the default save directory
  std::uint64_t seed = 1;
  bool seedGiven = false;
  std::vector<std::string> rest;  // the command and its own arguments
};

// Pulls the global options out of argv where they stand as options. Returns an error line for a
// bad one.
std::optional<std::string> ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& out);

// Parses a whole decimal number with nothing after it.
bool ParseInt(const std::string& text, long long& out);
bool ParseUInt64(const std::string& text, std::uint64_t& out);
bool ParseFloat(const std::string& text, double& out);  // finite only

int Main(int argc, char** argv);

}  // namespace app
