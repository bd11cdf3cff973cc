#pragma once
// The player's save: integer, float and string values by key.
//
// Promises:
// - A write is durable when the call returns (SQLite, WAL, synchronous FULL): a crash at any
//   instant afterwards loses nothing that was acknowledged.
// - Several processes may write at once; each keeps its writes (a busy timeout serialises them).
//   A read-modify-write (AddInt, or reads and writes inside Transaction) is one step: no other
//   process commits between its read and its write.
// - The writes of one Transaction reach the disk together or not at all.
// - A file this game did not create, or a damaged one, is moved aside (never overwritten, never
//   deleted), both paths are logged, and the store carries on empty.
// - Reading a key as another type than it was stored with gives the default, as for an absent key.
//   An integer beyond int reads as the nearest int.
// - When the save cannot be written (a read-only folder or file, a full disk), OpenPrefStore says
//   why and the store still holds what the existing file holds; writes are then kept in memory
//   only, and LastWriteDurable() is false once one was made. Nothing is created beside a save that
//   cannot be written.
#include <cstdint>
#include <functional>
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

  // False while a write has not reached the disk (the value is still kept in memory).
  virtual bool LastWriteDurable() const = 0;
  // Why the writes in memory have not reached the disk ("the disk is full", ...); "" when durable.
  virtual std::string LastWriteFailure() const { return LastWriteDurable() ? "" : "the save cannot be written"; }

  // Adds `delta` to the integer under `key` in one atomic step and returns the new value. A value
  // of another type is taken as AsInt() gives it (absent or unreadable: 0); the sum saturates at
  // the limits of int instead of wrapping.
  virtual int AddInt(const std::string& key, int delta);

  // Runs `body` as one step. Its reads see the latest committed state of the save, no other
  // process commits in between, and its writes (made through this store, e.g. Prefs()) reach the
  // disk together or not at all. Transactions nest: an inner one joins the outer one. Returns
  // true when the writes are on disk; on false they are kept in memory like any failed write.
  virtual bool Transaction(const std::function<void()>& body);
};

// A stored value as a whole number: an int as it is; a float rounded (halves away from zero); a
// string holding a decimal number, parsed and rounded. Values beyond int saturate. Empty for NaN
// and for text that is not a number.
std::optional<int> AsInt(const PrefValue& value);
// a + b, held at the limits of int.
int SaturatingAdd(int a, int b);

// In memory only: tests and tools that must never touch the player's save.
std::unique_ptr<PrefStore> MakeMemoryPrefStore();
// In memory, standing in for a save that cannot be written: starts with `values`, keeps writes in
// memory and reports them as not durable, with `cause` as the failure.
std::unique_ptr<PrefStore> MakeUnsavedPrefStore(std::vector<PrefEntry> values, std::string cause);

struct PrefOpenResult {
  std::unique_ptr<PrefStore> store;  // never null
  bool persistent = false;           // false: writes cannot reach the disk
  bool readExisting = false;         // not persistent, but the existing save's values were read
  std::string error;                 // why it is not persistent, one line with its cause
  std::string movedAside;            // where a damaged or foreign file was moved, if one was
};

// Opens (creating if needed) the save in `dir`: the file is dir + "/prefs.sqlite".
PrefOpenResult OpenPrefStore(const std::string& dir);
// The path of the save file in `dir`.
std::string PrefFilePath(const std::string& dir);

// A game session's hold on its save folder (dir + "/session.lock"): while one is alive no other
// process gets one on the same folder. Released when destroyed or when the process ends, however
// it ends. The `prefs` command takes none: it works beside a running game.
class SessionLock {
 public:
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  ~SessionLock();

  // Takes the lock, or returns null with `error` naming the process that holds it. A folder
  // where no lock file can be made (read-only: nothing can be saved there anyway) gets a lock
  // that holds nothing.
  static std::unique_ptr<SessionLock> Acquire(const std::string& dir, const std::string& what, std::string* error);

 private:
  explicit SessionLock(int fd) : fd_(fd) {}
  int fd_;
};

// $XDG_DATA_HOME/slipstream, else ~/.local/share/slipstream.
std::string DefaultDataDir();

// The store the game uses (set at start-up by the command line; a memory store until then).
PrefStore& Prefs();
void SetPrefs(std::unique_ptr<PrefStore> store);

}  // namespace platform
