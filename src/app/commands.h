#pragma once
// The subcommands of `slipstream`. Each takes the arguments after its name and the global options,
// prints its own output and returns the process exit code (see cli.h).
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/prefs_command.h"

namespace app {

using Args = std::vector<std::string>;

int RunLevelsCommand(const Args& args, const GlobalOptions& global);
int RunRaceCommand(const Args& args, const GlobalOptions& global);
// The game itself: the garage menu in a window, and from there wherever the player goes.
int RunGameCommand(const Args& args, const GlobalOptions& global);
int RunUiDemoCommand(const Args& args, const GlobalOptions& global);

// `slipstream bench KIND ...`: each kind is one function of bench_*.cpp, listed in bench_command.cpp.
int RunBenchCommand(const Args& args, const GlobalOptions& global);
int RunBenchPhysics(const Args& args, const GlobalOptions& global);
int RunBenchRace(const Args& args, const GlobalOptions& global);
int RunBenchAi(const Args& args, const GlobalOptions& global);
int RunBenchRide(const Args& args, const GlobalOptions& global);
int RunBenchRender(const Args& args, const GlobalOptions& global);
int RunBenchCareer(const Args& args, const GlobalOptions& global);

}  // namespace app
