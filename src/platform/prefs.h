#pragma once
// The player's save: integer, float and string values by key.
//
// Promises:
// - A write is durable when the call returns (SQLite, WAL, synchronous FULL): a crash at any
//   instant afterwards loses nothing that was acknowledged.
// - Several processes may write at once; each keeps its writes (a busy timeout serialises them).
// - A damaged or foreign file is moved aside (never overwritten, never deleted), both paths are
//   logged, and the store carries on empty.
// - Reading a key as another type than it was stored with gives the default, as for an absent key.
// - When the directory cannot be used, Open() reports why and the store keeps values in memory
//   only, so the game still runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

enum class PrefType { Int = 0, Float = 1, String = 2 };

struct PrefValue {
  PrefType type;
  std::variant<int, float, std::string> value;
};

struct PrefEntry {
  std::string key;
  PrefValue value;
};

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual int GetInt(const std::string& key, int defaultValue = 0) const = 0;
  virtual float GetFloat(const std::string& key, float defaultValue = 0.0f) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& defaultValue = "") const = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;

  virtual std::optional<PrefValue> Get(const std::string& key) const = 0;
  virtual std::vector<PrefEntry> All() const = 0;  // sorted by key

  // False when the last write did not reach the disk (the value is still kept in memory).
  virtual bool LastWriteDurable() const = 0;
};

// In memory only: tests, and the fallback when no directory can be used.
std::unique_ptr<PrefStore> MakeMemoryPrefStore();

struct PrefOpenResult {
  std::unique_ptr<PrefStore> store;  // never null
  bool persistent = false;           // false: the store fell back to memory
  std::string error;                 // why it is not persistent, one line
  std::string movedAside;            // where a damaged or foreign file was moved, if one was
};

// Opens (creating if needed) the save in `dir`: the file is dir + "/prefs.sqlite".
PrefOpenResult OpenPrefStore(const std::string& dir);

// $XDG_DATA_HOME/slipstream, else ~/.local/share/slipstream.
std::string DefaultDataDir();

// The store the game uses (set at start-up by the command line; a memory store until then).
PrefStore& Prefs();
void SetPrefs(std::unique_ptr<PrefStore> store);

}  // namespace platform
