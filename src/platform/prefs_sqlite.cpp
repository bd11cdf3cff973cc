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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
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

// Converts a stored row into a value; false for rows this game never writes (a NULL, a blob, a
// double beyond float), which then read as absent. An integer beyond int (another tool wrote it)
// reads as the nearest int: a value far out of range is still far more like itself than like 0.
bool ReadValue(sqlite3_stmt* stmt, int column, PrefValue* out) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
      *out = {PrefType::Int, static_cast<int>(std::clamp<sqlite3_int64>(v, std::numeric_limits<int>::min(),
                                                                        std::numeric_limits<int>::max()))};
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

bool Writable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

// Why a write failed, in words a player can act on.
std::string FailureCause(int rc, int sysErrno, const char* message, const std::string& dir, const std::string& path) {
  switch (sysErrno) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file size limit is reached";
    case EROFS: return "the file system is read-only";
    default: break;
  }
  switch (rc & 0xff) {
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_READONLY:
      if (!Writable(dir)) return "the folder " + dir + " is read-only";
      if (!Writable(path)) return "the save file is read-only";
      return "the save cannot be written (" + std::string(message) + ")";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "another program keeps the save locked";
    case SQLITE_IOERR: {
      if (sysErrno == EACCES || sysErrno == EPERM) return "permission denied";
      if (sysErrno) return fmt::format("a disk error ({})", std::strerror(sysErrno));
      // A short write leaves no errno: look at what usually causes one.
      struct statvfs fs;
      if (statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail == 0) return "the disk is full";
      rlimit limit{};
      struct stat st;
      if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        for (const char* c : {"", "-wal", "-shm"})
          if (stat((path + c).c_str(), &st) == 0 && static_cast<rlim_t>(st.st_size) + 65536 >= limit.rlim_cur)
            return "the file size limit is reached";
      }
      return fmt::format("a disk error ({})", message);
    }
    default: return message;
  }
}

void Store(PrefStore& store, const std::string& key, const PrefValue& v) {
  switch (v.type) {
    case PrefType::Int: store.SetInt(key, std::get<int>(v.value)); break;
    case PrefType::Float: store.SetFloat(key, std::get<float>(v.value)); break;
    case PrefType::String: store.SetString(key, std::get<std::string>(v.value)); break;
  }
}

// One change to the save, as the store records it until it is on disk. An Add stays an addition
// (not the sum it gave), so that a retry after a failed write adds to whatever the save holds then.
struct Op {
  enum class Kind { Set, Delete, Clear, Add } kind;
  std::string key;
  PrefValue value{PrefType::Int, 0};
  int delta = 0;
};

bool Unsaveable(const Op& op) {
  return op.kind == Op::Kind::Set && op.value.type == PrefType::Float && std::isnan(std::get<float>(op.value.value));
}

void Apply(PrefStore& store, const Op& op) {
  switch (op.kind) {
    case Op::Kind::Set: Store(store, op.key, op.value); break;
    case Op::Kind::Delete: store.DeleteKey(op.key); break;
    case Op::Kind::Clear: store.DeleteAll(); break;
    case Op::Kind::Add: store.AddInt(op.key, op.delta); break;
  }
}

class SqlitePrefStore final : public PrefStore {
 public:
  SqlitePrefStore(sqlite3* db, std::string path, std::string dir)
      : db_(db), path_(std::move(path)), dir_(std::move(dir)), cache_(MakeMemoryPrefStore()) {}
  SqlitePrefStore(const SqlitePrefStore&) = delete;
  SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

  ~SqlitePrefStore() override {
    for (sqlite3_stmt* s : {upsert_, delete_, deleteAll_, selectAll_, selectOne_, dataVersion_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // Prepares the statements and loads the copy; false with a message when the file is unusable.
  bool Start(std::string* error) {
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&upsert_, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
        {&selectAll_, "SELECT key, value FROM prefs"},
        {&selectOne_, "SELECT value FROM prefs WHERE key = ?1"},
        {&dataVersion_, "PRAGMA data_version"},
    };
    for (const auto& [stmt, sql] : statements) {
      if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
      }
    }
    if (!ReadDataVersion(&loadedVersion_) || !Reload()) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  void SetInt(const std::string& key, int value) override { Write({Op::Kind::Set, key, {PrefType::Int, value}}); }
  void SetFloat(const std::string& key, float value) override { Write({Op::Kind::Set, key, {PrefType::Float, value}}); }
  void SetString(const std::string& key, const std::string& value) override {
    Write({Op::Kind::Set, key, {PrefType::String, value}});
  }
  void DeleteKey(const std::string& key) override { Write({Op::Kind::Delete, key}); }
  void DeleteAll() override { Write({Op::Kind::Clear, {}}); }
  int AddInt(const std::string& key, int delta) override {
    Op op{Op::Kind::Add, key};
    op.delta = delta;
    Write(op);
    return cache_->GetInt(key);
  }

  int GetInt(const std::string& key, int defaultValue) const override { return Fresh().GetInt(key, defaultValue); }
  float GetFloat(const std::string& key, float defaultValue) const override {
    return Fresh().GetFloat(key, defaultValue);
  }
  std::string GetString(const std::string& key, const std::string& defaultValue) const override {
    return Fresh().GetString(key, defaultValue);
  }
  bool HasKey(const std::string& key) const override { return Fresh().HasKey(key); }
  std::optional<PrefValue> Get(const std::string& key) const override { return Fresh().Get(key); }
  std::vector<PrefEntry> All() const override { return Fresh().All(); }

  bool LastWriteDurable() const override { return pending_.empty(); }
  std::string LastWriteFailure() const override { return pending_.empty() ? "" : failure_; }

  bool Transaction(const std::function<void()>& body) override {
    if (inTransaction_) {
      body();  // joins the outer one, which commits or keeps everything
      return true;
    }
    // Taking the write lock first makes the body's reads and writes one step: nobody commits in
    // between. Without it (the file is locked too long, or unwritable) the body still runs on the
    // copy in memory and its writes wait there.
    std::string failure;
    const bool locked = Exec("BEGIN IMMEDIATE", &failure);
    if (locked) Refresh();
    inTransaction_ = true;
    struct Leave {
      bool& flag;
      ~Leave() { flag = false; }
    } leave{inTransaction_};
    body();
    inTransaction_ = false;

    std::vector<Op> ops = std::move(txOps_);
    txOps_.clear();
    bool committed = false;
    if (locked) {
      committed = RunOps(pending_, &failure) && RunOps(ops, &failure) && Exec("COMMIT", &failure);
      if (!committed && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (committed) {
      const bool wasFailing = !failure_.empty();
      // A NaN never reaches the file: it stays in memory only, and keeps the store not durable.
      for (Op& op : ops) Keep(std::move(op));
      std::erase_if(pending_, [](const Op& op) { return !Unsaveable(op); });
      if (pending_.empty()) {
        failure_.clear();
        if (wasFailing) Log::Infof("save file {} is written again", path_);
      } else {
        ReportFailure("NaN cannot be saved");
      }
      return pending_.empty();
    }
    for (Op& op : ops) Keep(std::move(op));
    ReportFailure(failure);
    return false;
  }

 private:
  void Write(Op op) {
    if (inTransaction_) {
      Apply(*cache_, op);
      txOps_.push_back(std::move(op));
      return;
    }
    Transaction([&] { Write(std::move(op)); });
  }

  // Adds a change that did not reach the file to the ones waiting, dropping those it overrides.
  void Keep(Op op) {
    if (op.kind == Op::Kind::Clear) pending_.clear();
    else if (op.kind != Op::Kind::Add)
      std::erase_if(pending_, [&](const Op& p) { return p.kind != Op::Kind::Clear && p.key == op.key; });
    pending_.push_back(std::move(op));
  }

  bool Exec(const char* sql, std::string* failure) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    *failure = Cause(rc);
    return false;
  }

  // Runs recorded changes inside the open transaction.
  bool RunOps(const std::vector<Op>& ops, std::string* failure) {
    for (const Op& op : ops) {
      bool ok = true;
      switch (op.kind) {
        case Op::Kind::Set:
          if (!Unsaveable(op)) ok = WriteRow(op.key, &op.value, failure);
          break;
        case Op::Kind::Delete: ok = WriteRow(op.key, nullptr, failure); break;
        case Op::Kind::Clear: ok = Step(deleteAll_, failure); break;
        case Op::Kind::Add: {
          std::optional<PrefValue> now;
          if (!ReadRow(op.key, &now, failure)) return false;
          const PrefValue sum{PrefType::Int, SaturatingAdd(now ? AsInt(*now).value_or(0) : 0, op.delta)};
          ok = WriteRow(op.key, &sum, failure);
          break;
        }
      }
      if (!ok) return false;
    }
    return true;
  }

  bool ReadRow(const std::string& key, std::optional<PrefValue>* out, std::string* failure) {
    StmtScope scope{selectOne_};
    sqlite3_bind_text(selectOne_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(selectOne_);
    if (rc == SQLITE_ROW) {
      PrefValue v;
      if (ReadValue(selectOne_, 0, &v)) *out = v;
      return true;
    }
    if (rc == SQLITE_DONE) return true;
    *failure = Cause(rc);
    return false;
  }

  // Writes (v) or deletes (nullptr) one row.
  bool WriteRow(const std::string& key, const PrefValue* v, std::string* failure) {
    sqlite3_stmt* stmt = v ? upsert_ : delete_;
    StmtScope scope{stmt};
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (v) {
      switch (v->type) {
        case PrefType::Int: sqlite3_bind_int(stmt, 2, std::get<int>(v->value)); break;
        // SQLite would turn a NaN into NULL; those never get here (Unsaveable).
        case PrefType::Float: sqlite3_bind_double(stmt, 2, std::get<float>(v->value)); break;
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
    *failure = Cause(rc);
    return false;
  }

  std::string Cause(int rc) const { return FailureCause(rc, sqlite3_system_errno(db_), sqlite3_errmsg(db_), dir_, path_); }

  // Logs a write failure once, when writes start failing; quiet until they succeed again.
  void ReportFailure(const std::string& cause) {
    const bool first = failure_.empty();
    failure_ = cause;
    if (!first) return;
    Log::Errorf("cannot save to {}: {}; changes are kept in memory until they can be written", path_, cause);
  }

  bool ReadDataVersion(sqlite3_int64* out) const {
    StmtScope scope{dataVersion_};
    if (sqlite3_step(dataVersion_) != SQLITE_ROW) return false;
    *out = sqlite3_column_int64(dataVersion_, 0);
    return true;
  }

  // The copy reads come from: reloaded first when another connection has committed since the last
  // look (inside a transaction the write lock keeps it current).
  const PrefStore& Fresh() const {
    if (!inTransaction_) Refresh();
    return *cache_;
  }

  // On a read error the copy stays as it was.
  void Refresh() const {
    sqlite3_int64 version = 0;
    if (!ReadDataVersion(&version) || version == loadedVersion_) return;
    if (Reload()) loadedVersion_ = version;
  }

  // The file's rows, then the changes that have not reached it.
  bool Reload() const {
    auto fresh = MakeMemoryPrefStore();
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
    for (const Op& op : pending_) Apply(*fresh, op);
    cache_ = std::move(fresh);
    return true;
  }

  sqlite3* db_;
  std::string path_, dir_;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* selectAll_ = nullptr;
  sqlite3_stmt* selectOne_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;

  mutable std::unique_ptr<PrefStore> cache_;  // what reads return: the file plus pending_
  mutable sqlite3_int64 loadedVersion_ = 0;   // data_version when cache_ was last loaded
  std::vector<Op> pending_;                   // changes that have not reached the file, in order
  std::vector<Op> txOps_;                     // changes of the running transaction
  bool inTransaction_ = false;
  std::string failure_;  // why pending_ is not on disk ("" while writes succeed)
};

// ---- Opening ----

enum class Verdict { Ours, Damaged, Foreign, Unreadable };

// Decides whether an opened file is our save. `reason` says why for every verdict but Ours.
Verdict ClassifySnapshot(sqlite3* db, const std::string& dir, const std::string& path, std::string* reason) {
  auto verdictFor = [&](int rc) {
    *reason = FailureCause(rc, sqlite3_system_errno(db), sqlite3_errmsg(db), dir, path);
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

  // Every save this game writes carries its application id from the transaction that made its
  // tables; a file without it is ours only while it is still empty. (A table called "prefs" is no
  // proof: other programs have one too.)
  if (appId == kApplicationId || (appId == 0 && tables.empty())) return Verdict::Ours;
  *reason = appId != 0 ? fmt::format("application id {:#x} is not this game's", static_cast<unsigned>(appId))
                       : "it was not made by this game";
  return Verdict::Foreign;
}

// Looks at the file in one read transaction: a save another process is making at this very
// moment is seen whole or not at all, never as tables without their application id.
Verdict Classify(sqlite3* db, const std::string& dir, const std::string& path, std::string* reason) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  const Verdict verdict = ClassifySnapshot(db, dir, path, reason);
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return verdict;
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

std::string QueryText(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  *rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (*rc == SQLITE_OK) {
    *rc = sqlite3_step(stmt);
    if (*rc == SQLITE_ROW) {
      if (const auto* t = sqlite3_column_text(stmt, 0)) out = reinterpret_cast<const char*>(t);
      *rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return out;
}

// Switches the file to WAL. Another process creating the same save holds it locked for a moment,
// and the switch answers busy (or the old mode) meanwhile: ask again before calling it a failure.
std::string EnableWal(sqlite3* db) {
  int rc = SQLITE_OK;
  std::string mode;
  for (int attempt = 0; attempt < 50; ++attempt) {
    mode = QueryText(db, "PRAGMA journal_mode = WAL", &rc);
    if (mode == "wal") return mode;
    if (mode.empty() || rc != SQLITE_OK) mode = QueryText(db, "PRAGMA journal_mode", &rc);
    if (mode == "wal") return mode;
    usleep(20000);
  }
  return mode;
}

// Makes the file our save: WAL, synchronous FULL, the tables and the marks. A file that already is
// our save is not written to at all (so an existing save still opens on a full disk). Safe to run
// by two processes at once.
bool Initialise(sqlite3* db, const std::string& path, const std::string& dir, std::string* error) {
  auto fail = [&](const char* what, int rc) {
    *error = fmt::format("cannot {} it: {}", what, FailureCause(rc, sqlite3_system_errno(db), sqlite3_errmsg(db), dir, path));
    return false;
  };
  int rc = SQLITE_OK;
  const bool made = QueryText(db, "PRAGMA application_id", &rc) == std::to_string(kApplicationId) &&
                    QueryText(db, "SELECT count(*) FROM sqlite_schema WHERE name IN ('prefs', 'slip_schema')", &rc) == "2";
  if (rc != SQLITE_OK) return fail("read", rc);
  if (QueryText(db, "PRAGMA journal_mode", &rc) != "wal") {
    const std::string mode = EnableWal(db);
    if (mode != "wal") Log::Warningf("save file {} cannot use a write-ahead log (journal mode '{}')", path, mode);
  }
  if (sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("set up", rc);

  if (!made) {
    const std::string setup = fmt::format(
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS slip_schema(name TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO slip_schema(name, version) VALUES('prefs', {0});"
        "PRAGMA application_id = {1};"
        "COMMIT;",
        kSchemaVersion, kApplicationId);
    rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      const bool ok = fail("set up", rc);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return ok;
    }
  }

  const std::string version = QueryText(db, "SELECT version FROM slip_schema WHERE name = 'prefs'", &rc);
  if (rc != SQLITE_OK) return fail("read", rc);
  if (std::atoi(version.c_str()) > kSchemaVersion) {
    *error = fmt::format("it was written by a newer version of the game (format {}, this one reads {})", version,
                         kSchemaVersion);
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

std::string UriPath(const std::string& path) {
  std::string out = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    else out += c;
  }
  return out;
}

off_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Reads a save that cannot be written, creating nothing beside it. Without a write-ahead log to
// replay the file is opened immutable (no -shm, no -wal made); with one, read-only through its
// index file.
bool ReadSnapshot(const std::string& path, bool dirWritable, std::vector<PrefEntry>* out, std::string* error) {
  const bool walContent = FileSize(path + "-wal") > 0;
  const bool shm = Exists(path + "-shm");
  if (walContent && !shm && dirWritable) {
    // SQLite would make the index with the save file's own (read-only) permissions, and a
    // read-only index keeps the save unwritable after the file's permissions are mended.
    const int fd = open((path + "-shm").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  const bool immutable = !walContent || !Exists(path + "-shm");
  const std::string uri = UriPath(path) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  auto done = [&](bool ok) {
    if (!ok) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return ok;
  };
  if (rc != SQLITE_OK) return done(false);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  const std::string appId = QueryText(db, "PRAGMA application_id", &rc);
  if (rc != SQLITE_OK) return done(false);
  if (appId != std::to_string(kApplicationId)) {
    sqlite3_close(db);
    *error = "it is not this game's save";
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs ORDER BY key", -1, &stmt, nullptr) != SQLITE_OK)
    return done(false);
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    PrefValue v;
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (key && ReadValue(stmt, 1, &v))
      out->push_back({std::string(key, static_cast<size_t>(sqlite3_column_bytes(stmt, 0))), v});
  }
  sqlite3_finalize(stmt);
  return done(rc == SQLITE_DONE);
}

// Why the save in `dir` cannot be written, found before SQLite touches it; "" when it can be.
// Companion files a crash left read-only are given the save file's permissions when we may.
std::string WhyNotWritable(const std::string& dir, const std::string& path) {
  if (!Writable(dir))
    return errno == EROFS ? "the file system of " + dir + " is read-only" : "the folder " + dir + " is read-only";
  if (!Exists(path)) return "";
  if (!Writable(path)) return errno == EROFS ? "the file system is read-only" : "the save file is read-only";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  for (const char* c : {"-wal", "-shm"}) {
    const std::string companion = path + c;
    if (!Exists(companion) || Writable(companion)) continue;
    if (chmod(companion.c_str(), st.st_mode & 07777) != 0 || !Writable(companion))
      return "the save's " + std::string(c + 1) + " file " + companion + " is read-only";
    Log::Infof("made {} writable again", companion);
  }
  return "";
}

}  // namespace

std::string PrefFilePath(const std::string& dir) { return dir + "/prefs.sqlite"; }

PrefOpenResult OpenPrefStore(const std::string& dir) {
  PrefOpenResult result;
  auto unsaved = [&](std::vector<PrefEntry> values, bool readExisting, std::string error) {
    result.store = MakeUnsavedPrefStore(std::move(values), error);
    result.persistent = false;
    result.readExisting = readExisting;
    result.error = std::move(error);
    return std::move(result);
  };
  if (dir.empty()) return unsaved({}, false, "no save directory given");
  const std::string path = PrefFilePath(dir);
  // A save that cannot be written is still read, and nothing is made beside it.
  auto readOnly = [&](const std::string& cause) {
    const std::string error = "cannot save to " + path + ": " + cause;
    if (!Exists(path)) return unsaved({}, false, error);
    std::vector<PrefEntry> values;
    std::string why;
    if (!ReadSnapshot(path, Writable(dir), &values, &why)) return unsaved({}, false, error + "; nor read it: " + why);
    return unsaved(std::move(values), true, error);
  };

  {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
      if (ec && !std::filesystem::exists(dir))
        return unsaved({}, false, fmt::format("cannot create save directory {}: {}", dir, ec.message()));
      return unsaved({}, false, fmt::format("save directory {} is not a directory", dir));
    }
  }
  if (const std::string why = WhyNotWritable(dir, path); !why.empty()) return readOnly(why);

  std::string error;
  sqlite3* db = OpenConnection(path, &error);
  if (!db) return readOnly(error);

  std::string reason;
  const Verdict verdict = Classify(db, dir, path, &reason);
  if (verdict == Verdict::Unreadable) {
    sqlite3_close(db);
    return readOnly(reason);
  }
  if (verdict != Verdict::Ours) {
    sqlite3_close(db);
    const bool damaged = verdict == Verdict::Damaged;
    std::string aside;
    if (!MoveAside(path, damaged ? "damaged" : "foreign", &aside, &error)) {
      Log::Errorf("save file {} is {} ({}) and could not be moved aside: {}", path,
                  damaged ? "damaged" : "not this game's", reason, error);
      return unsaved({}, false, error);
    }
    Log::Errorf("save file {} is {} ({}); moved it to {} and started an empty save", path,
                damaged ? "damaged" : "not this game's", reason, aside);
    result.movedAside = aside;
    db = OpenConnection(path, &error);
    if (!db) return unsaved({}, false, error);
  }

  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    return readOnly("the save file is read-only");
  }
  if (!Initialise(db, path, dir, &error)) {
    sqlite3_close(db);
    return readOnly(error);
  }
  auto store = std::make_unique<SqlitePrefStore>(db, path, dir);
  if (!store->Start(&error)) return readOnly("cannot read it: " + error);
  result.store = std::move(store);
  result.persistent = true;
  return result;
}

}  // namespace platform
