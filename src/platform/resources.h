#pragma once
// Text resources by name from the game's data folder: "RacerNames" reads data/RacerNames.txt.
// The data folder is $SLIP_DATA_DIR when set, else data/ beside the executable or the source tree.
#include <optional>
#include <string>

namespace platform::Resources {

std::string DataDir();
void SetDataDir(const std::string& dir);
// The text, or nothing when the resource does not exist. Names may not contain path separators
// or "..": resources come from the data folder only.
std::optional<std::string> LoadText(const std::string& name);
// A data file by relative path (e.g. "tracks/hills.json"), with the same confinement.
std::optional<std::string> ReadDataFile(const std::string& relativePath);

}  // namespace platform::Resources
