// The save on disk: one SQLite file, dir + "/prefs.sqlite".
//
// File: WAL journal, synchronous FULL, busy timeout 5 s. Table `prefs(key, value)` holds one row
// per key; the value's SQLite storage class is its type (INTEGER int, REAL float, TEXT string).
// A float is stored as the double it converts to, so it reads back bit for bit. Table
// `slip_schema(name, version)` and PRAGMA application_id mark the file as ours.
//
// Writes: every Set/Delete is one autocommitted statement, so it is on disk when the call returns.
// A write that fails stays in memory (and is retried before the next write); LastWriteDurable()
// is false until it has reached the disk.
//
// Reads come from an in-memory copy. Before each read, PRAGMA data_version tells whether another
// connection (another process, or another store on the same file) has committed since; if so the
// copy is reloaded. That costs one tiny statement per read and keeps other processes' writes
// visible.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "platform/log.h"
#include "platform/prefs.h"

namespace platform {
namespace {

constexpr int kApplicationId = 0x534C5053;  // "SLPS"
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// Resets a statement when leaving a scope, so that no read transaction stays open between calls
// (an open read would block checkpoints and other processes' writes).
struct StmtScope {
  sqlite3_stmt* stmt;
  ~StmtScope() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

bool IsCorruption(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Converts a stored row into a value; false for rows this game never writes (a NULL, a blob, an
// integer beyond int, a double beyond float), which then read as absent.
bool ReadValue(sqlite3_stmt* stmt, int column, PrefValue* out) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
      if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
      *out = {PrefType::Int, static_cast<int>(v)};
      return true;
    }
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(stmt, column);
      if (std::isnan(v) || (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())) return false;
      *out = {PrefType::Float, static_cast<float>(v)};
      return true;
    }
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      *out = {PrefType::String, std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))};
      return true;
    }
    default:
      return false;
  }
}

void Store(PrefStore& store, const std::string& key, const PrefValue& v) {
  switch (v.type) {
    case PrefType::Int: store.SetInt(key, std::get<int>(v.value)); break;
    case PrefType::Float: store.SetFloat(key, std::get<float>(v.value)); break;
    case PrefType::String: store.SetString(key, std::get<std::string>(v.value)); break;
  }
}

class SqlitePrefStore final : public PrefStore {
 public:
  SqlitePrefStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)), cache_(MakeMemoryPrefStore()) {}
  SqlitePrefStore(const SqlitePrefStore&) = delete;
  SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

  ~SqlitePrefStore() override {
    for (sqlite3_stmt* s : {upsert_, delete_, deleteAll_, selectAll_, dataVersion_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // Prepares the statements and loads the copy; false with a message when the file is unusable.
  bool Start(std::string* error) {
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&upsert_, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
        {&selectAll_, "SELECT key, value FROM prefs"},
        {&dataVersion_, "PRAGMA data_version"},
    };
    for (const auto& [stmt, sql] : statements) {
      if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) {
        *error = "cannot read save file " + path_ + ": " + sqlite3_errmsg(db_);
        return false;
      }
    }
    if (!ReadDataVersion(&loadedVersion_) || !Reload()) {
      *error = "cannot read save file " + path_ + ": " + sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  void SetInt(const std::string& key, int value) override { Write(key, {PrefType::Int, value}); }
  void SetFloat(const std::string& key, float value) override { Write(key, {PrefType::Float, value}); }
  void SetString(const std::string& key, const std::string& value) override { Write(key, {PrefType::String, value}); }

  int GetInt(const std::string& key, int defaultValue) const override {
    Refresh();
    return cache_->GetInt(key, defaultValue);
  }
  float GetFloat(const std::string& key, float defaultValue) const override {
    Refresh();
    return cache_->GetFloat(key, defaultValue);
  }
  std::string GetString(const std::string& key, const std::string& defaultValue) const override {
    Refresh();
    return cache_->GetString(key, defaultValue);
  }
  bool HasKey(const std::string& key) const override {
    Refresh();
    return cache_->HasKey(key);
  }
  std::optional<PrefValue> Get(const std::string& key) const override {
    Refresh();
    return cache_->Get(key);
  }
  std::vector<PrefEntry> All() const override {
    Refresh();
    return cache_->All();
  }

  void DeleteKey(const std::string& key) override {
    FlushUnsaved();
    std::string failure;
    if (WriteRow(key, nullptr, &failure)) {
      unsaved_.erase(key);
    } else {
      unsaved_[key] = std::nullopt;
      ReportFailure("delete \"" + key + "\"", failure);
    }
    cache_->DeleteKey(key);
  }

  void DeleteAll() override {
    std::string failure;
    const bool ok = Step(deleteAll_, &failure);
    unsaved_.clear();
    unsavedClear_ = !ok;
    if (!ok) ReportFailure("clear", failure);
    cache_->DeleteAll();
  }

  bool LastWriteDurable() const override { return unsaved_.empty() && !unsavedClear_; }

 private:
  void Write(const std::string& key, const PrefValue& v) {
    FlushUnsaved();
    std::string failure;
    if (WriteRow(key, &v, &failure)) {
      unsaved_.erase(key);
    } else {
      unsaved_[key] = v;
      ReportFailure("save \"" + key + "\"", failure);
    }
    Store(*cache_, key, v);
  }

  // Writes (v) or deletes (nullptr) one row as its own transaction.
  bool WriteRow(const std::string& key, const PrefValue* v, std::string* failure) {
    sqlite3_stmt* stmt = v ? upsert_ : delete_;
    StmtScope scope{stmt};
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (v) {
      switch (v->type) {
        case PrefType::Int: sqlite3_bind_int(stmt, 2, std::get<int>(v->value)); break;
        case PrefType::Float: {
          const float f = std::get<float>(v->value);
          // SQLite turns a NaN into NULL, which would read back as a missing key.
          if (std::isnan(f)) {
            *failure = "NaN cannot be saved";
            return false;
          }
          sqlite3_bind_double(stmt, 2, f);
          break;
        }
        case PrefType::String: {
          const auto& s = std::get<std::string>(v->value);
          sqlite3_bind_text(stmt, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
          break;
        }
      }
    }
    return Step(stmt, failure);
  }

  bool Step(sqlite3_stmt* stmt, std::string* failure) {
    StmtScope scope{stmt};
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return true;
    *failure = sqlite3_errmsg(db_);
    return false;
  }

  // Retries the writes that earlier failed, oldest state first: the clear, then each key.
  void FlushUnsaved() {
    if (unsaved_.empty() && !unsavedClear_) return;
    std::string failure;
    if (unsavedClear_) {
      if (!Step(deleteAll_, &failure)) return;
      unsavedClear_ = false;
    }
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
      if (!WriteRow(it->first, it->second ? &*it->second : nullptr, &failure)) return;
      it = unsaved_.erase(it);
    }
    Log::Infof("save file {} is written again", path_);
    reported_.clear();
  }

  // Logs a write failure once per distinct cause until writes succeed again.
  void ReportFailure(const std::string& what, const std::string& failure) {
    if (!reported_.insert(failure).second) return;
    Log::Errorf("cannot {} in save file {}: {}; the value is kept in memory only", what, path_, failure);
  }

  bool ReadDataVersion(sqlite3_int64* out) const {
    StmtScope scope{dataVersion_};
    if (sqlite3_step(dataVersion_) != SQLITE_ROW) return false;
    *out = sqlite3_column_int64(dataVersion_, 0);
    return true;
  }

  // Reloads the copy when another connection has committed since the last look. On a read error
  // the copy stays as it was.
  void Refresh() const {
    sqlite3_int64 version = 0;
    if (!ReadDataVersion(&version) || version == loadedVersion_) return;
    if (Reload()) loadedVersion_ = version;
  }

  bool Reload() const {
    auto fresh = MakeMemoryPrefStore();
    if (!unsavedClear_) {
      StmtScope scope{selectAll_};
      int rc;
      while ((rc = sqlite3_step(selectAll_)) == SQLITE_ROW) {
        PrefValue v;
        if (!ReadValue(selectAll_, 1, &v)) continue;
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(selectAll_, 0));
        if (!key) continue;
        Store(*fresh, std::string(key, static_cast<size_t>(sqlite3_column_bytes(selectAll_, 0))), v);
      }
      if (rc != SQLITE_DONE) return false;
    }
    for (const auto& [key, v] : unsaved_) {
      if (v) Store(*fresh, key, *v);
      else fresh->DeleteKey(key);
    }
    cache_ = std::move(fresh);
    return true;
  }

  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* selectAll_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;

  mutable std::unique_ptr<PrefStore> cache_;  // what reads return: the file plus unsaved_
  mutable sqlite3_int64 loadedVersion_ = 0;   // data_version when cache_ was last loaded
  // Writes that have not reached the file (nullopt: a delete). unsavedClear_: a clear that did
  // not reach it, so the rows on disk are stale and reloads ignore them.
  std::map<std::string, std::optional<PrefValue>> unsaved_;
  bool unsavedClear_ = false;
  std::set<std::string> reported_;  // failure messages already logged
};

// ---- Opening ----

enum class Verdict { Ours, Damaged, Foreign, Unreadable };

// Decides whether an opened file is our save. `reason` says why for every verdict but Ours.
Verdict Classify(sqlite3* db, std::string* reason) {
  auto verdictFor = [&](int rc) {
    *reason = sqlite3_errmsg(db);
    return IsCorruption(rc) ? Verdict::Damaged : Verdict::Unreadable;
  };
  auto query = [&](const char* sql, auto&& onRow) -> std::optional<Verdict> {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return verdictFor(rc);
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt);
    std::optional<Verdict> out;
    if (rc != SQLITE_DONE) out = verdictFor(rc);
    sqlite3_finalize(stmt);
    return out;
  };

  std::string check;
  if (auto v = query("PRAGMA quick_check(1)", [&](sqlite3_stmt* s) {
        if (const auto* t = sqlite3_column_text(s, 0)) check = reinterpret_cast<const char*>(t);
      }))
    return *v;
  if (check != "ok") {
    *reason = "integrity check: " + check;
    return Verdict::Damaged;
  }

  int appId = 0;
  std::set<std::string> tables;
  if (auto v = query("PRAGMA application_id", [&](sqlite3_stmt* s) { appId = sqlite3_column_int(s, 0); })) return *v;
  if (auto v = query("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                     [&](sqlite3_stmt* s) {
                       if (const auto* t = sqlite3_column_text(s, 0)) tables.insert(reinterpret_cast<const char*>(t));
                     }))
    return *v;

  if (appId == kApplicationId || (appId == 0 && (tables.empty() || tables.count("prefs")))) return Verdict::Ours;
  *reason = appId != 0 ? fmt::format("application id {:#x} is not this game's", static_cast<unsigned>(appId))
                       : "it holds other tables and none of this game's";
  return Verdict::Foreign;
}

sqlite3* OpenConnection(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *error = "cannot open save file " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Until the file is known to be ours, closing must not fold a foreign WAL into it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

// Makes the file our save: WAL, synchronous FULL, the tables and the marks. Safe to run on a
// file that already is (every step is a no-op then), and by two processes at once.
bool Initialise(sqlite3* db, const std::string& path, std::string* error) {
  auto fail = [&](const char* what) {
    *error = fmt::format("cannot {} save file {}: {}", what, path, sqlite3_errmsg(db));
    return false;
  };
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &stmt, nullptr) != SQLITE_OK) return fail("set up");
  std::string mode;
  if (sqlite3_step(stmt) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (mode != "wal") Log::Warningf("save file {} cannot use a write-ahead log (journal mode '{}')", path, mode);

  const std::string setup = fmt::format(
      "PRAGMA synchronous = FULL;"
      "BEGIN IMMEDIATE;"
      "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS slip_schema(name TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL);"
      "INSERT OR IGNORE INTO slip_schema(name, version) VALUES('prefs', {0});"
      "PRAGMA application_id = {1};"
      "COMMIT;",
      kSchemaVersion, kApplicationId);
  if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    const bool ok = fail("set up");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
  }

  int version = 0;
  if (sqlite3_prepare_v2(db, "SELECT version FROM slip_schema WHERE name = 'prefs'", -1, &stmt, nullptr) != SQLITE_OK)
    return fail("read");
  if (sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  if (version > kSchemaVersion) {
    *error = fmt::format("save file {} was written by a newer version of the game (format {}, this one reads {})",
                         path, version, kSchemaVersion);
    return false;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// rename() that fails with EEXIST instead of replacing the target.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: link() refuses an existing target too.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  return unlink(from.c_str()) == 0;
}

// Moves `path` and its -wal/-shm/-journal files to path.<label>-YYYYMMDD-HHMMSS[-N], picking the
// first name none of whose files exist, never replacing anything.
bool MoveAside(const std::string& path, const char* label, std::string* aside, std::string* error) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

  for (int n = 1; n < 1000; ++n) {
    std::string target = fmt::format("{}.{}-{}", path, label, stamp);
    if (n > 1) target += fmt::format("-{}", n);
    bool taken = Exists(target);
    for (const char* c : kCompanions) taken = taken || Exists(target + c);
    if (taken) continue;
    if (!RenameNoReplace(path, target)) {
      if (errno == EEXIST) continue;
      *error = fmt::format("cannot move {} to {}: {}", path, target, std::strerror(errno));
      return false;
    }
    *aside = target;
    for (const char* c : kCompanions) {
      // A companion left behind would be replayed into the new save: refuse to go on.
      if (Exists(path + c) && !RenameNoReplace(path + c, target + c)) {
        *error = fmt::format("cannot move {} to {}: {}", path + c, target + c, std::strerror(errno));
        return false;
      }
    }
    return true;
  }
  *error = "cannot find a free name to move " + path + " aside";
  return false;
}

bool MakeDirectory(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = fmt::format("cannot create save directory {}: {}", dir, ec.message());
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    *error = fmt::format("save directory {} is not a directory", dir);
    return false;
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *error = fmt::format("save directory {} is not writable: {}", dir, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

PrefOpenResult OpenPrefStore(const std::string& dir) {
  PrefOpenResult result;
  auto fallBack = [&](std::string error) {
    result.store = MakeMemoryPrefStore();
    result.persistent = false;
    result.error = std::move(error);
    return std::move(result);
  };
  if (dir.empty()) return fallBack("no save directory given");
  std::string error;
  if (!MakeDirectory(dir, &error)) return fallBack(error);

  const std::string path = dir + "/prefs.sqlite";
  sqlite3* db = OpenConnection(path, &error);
  if (!db) return fallBack(error);

  std::string reason;
  const Verdict verdict = Classify(db, &reason);
  if (verdict == Verdict::Unreadable) {
    sqlite3_close(db);
    return fallBack("cannot read save file " + path + ": " + reason);
  }
  if (verdict != Verdict::Ours) {
    sqlite3_close(db);
    const bool damaged = verdict == Verdict::Damaged;
    std::string aside;
    if (!MoveAside(path, damaged ? "damaged" : "foreign", &aside, &error)) {
      Log::Errorf("save file {} is {} ({}) and could not be moved aside: {}", path,
                  damaged ? "damaged" : "not this game's", reason, error);
      return fallBack(error);
    }
    Log::Errorf("save file {} is {} ({}); moved it to {} and started an empty save", path,
                damaged ? "damaged" : "not this game's", reason, aside);
    result.movedAside = aside;
    db = OpenConnection(path, &error);
    if (!db) return fallBack(error);
  }

  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    return fallBack("save file " + path + " is read-only");
  }
  if (!Initialise(db, path, &error)) {
    sqlite3_close(db);
    return fallBack(error);
  }
  auto store = std::make_unique<SqlitePrefStore>(db, path);
  if (!store->Start(&error)) return fallBack(error);
  result.store = std::move(store);
  result.persistent = true;
  return result;
}

}  // namespace platform
