#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "platform/log.h"
#include "platform/prefs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "slip-prefs-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string Save() const { return path_ + "/prefs.sqlite"; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::unique_ptr<PrefStore> OpenOrFail(const std::string& dir) {
  PrefOpenResult r = OpenPrefStore(dir);
  EXPECT_TRUE(r.persistent) << r.error;
  EXPECT_TRUE(r.movedAside.empty()) << r.movedAside;
  return std::move(r.store);
}

// Runs `body` in a child process and returns its exit code (-1 when it did not exit normally).
// Children report through exit codes only; gtest assertions would not reach the parent.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LoggedErrorWith(const LogCapture& log, const std::string& a, const std::string& b) {
  for (const auto& line : log.Lines())
    if (line.level == LogLevel::Error && line.text.find(a) != std::string::npos && line.text.find(b) != std::string::npos)
      return true;
  return false;
}

// ---- Values, run on both kinds of store ----

struct Kind {
  const char* name;
  bool onDisk;
};

class PrefValuesTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override { store_ = GetParam().onDisk ? OpenOrFail(dir_.Path()) : MakeMemoryPrefStore(); }
  // What a later run of the game sees (the same store for the memory kind).
  PrefStore& Reopened() {
    if (GetParam().onDisk) {
      store_.reset();
      store_ = OpenOrFail(dir_.Path());
    }
    return *store_;
  }

  TempDir dir_;
  std::unique_ptr<PrefStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, PrefValuesTest, testing::Values(Kind{"Memory", false}, Kind{"Sqlite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PrefValuesTest, EveryTypeRoundTripsExactly) {
  const std::vector<std::pair<std::string, int>> ints = {
      {"Currency", 0}, {"你", -7}, {"max", std::numeric_limits<int>::max()}, {"min", std::numeric_limits<int>::min()}};
  const std::vector<std::pair<std::string, float>> floats = {
      {"MasterVolume", 0.1f},
      {"third", 1.0f / 3.0f},
      {"negzero", -0.0f},
      {"whole", 2.0f},
      {"fltmax", std::numeric_limits<float>::max()},
      {"denorm", std::numeric_limits<float>::denorm_min()},
      {"inf", -std::numeric_limits<float>::infinity()}};
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"PlayerName", "你"},
      {"", "empty key"},
      {"empty", ""},
      {std::string("nul\0key", 7), std::string("a\0b", 3)},
      {"x'); DROP TABLE prefs; --", "quote ' and \" and \n newline"},
      {"long", std::string(100000, 'z')}};
  for (const auto& [k, v] : ints) store_->SetInt(k, v);
  for (const auto& [k, v] : floats) store_->SetFloat(k, v);
  for (const auto& [k, v] : strings) store_->SetString(k, v);
  EXPECT_TRUE(store_->LastWriteDurable());

  PrefStore& s = Reopened();
  for (const auto& [k, v] : ints) EXPECT_EQ(s.GetInt(k, 99), v) << k;
  for (const auto& [k, v] : floats) {
    const float got = s.GetFloat(k, 99.0f);
    EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << k << ": " << got << " != " << v;
  }
  for (const auto& [k, v] : strings) EXPECT_EQ(s.GetString(k, "absent"), v) << k;

  const auto all = s.All();
  ASSERT_EQ(all.size(), ints.size() + floats.size() + strings.size());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].key, all[i].key);
  EXPECT_EQ(s.Get("你")->type, PrefType::Int);
  EXPECT_EQ(s.Get("third")->type, PrefType::Float);
  EXPECT_EQ(s.Get("PlayerName")->type, PrefType::String);
}

TEST_P(PrefValuesTest, ReadingAsAnotherTypeGivesTheDefault) {
  store_->SetInt("i", 5);
  store_->SetFloat("f", 1.5f);
  store_->SetString("s", "7");
  PrefStore& s = Reopened();
  EXPECT_EQ(s.GetInt("f", -1), -1);
  EXPECT_EQ(s.GetInt("s", -1), -1);
  EXPECT_EQ(s.GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(s.GetFloat("s", -1.0f), -1.0f);
  EXPECT_EQ(s.GetString("i", "d"), "d");
  EXPECT_EQ(s.GetString("f", "d"), "d");
  // Absent keys: the given default, else 0, 0.0 and "".
  EXPECT_EQ(s.GetInt("none", 3), 3);
  EXPECT_EQ(s.GetInt("none"), 0);
  EXPECT_EQ(s.GetFloat("none"), 0.0f);
  EXPECT_EQ(s.GetString("none"), "");
  EXPECT_FALSE(s.Get("none"));
}

TEST_P(PrefValuesTest, OverwriteDeleteAndDeleteAllPersist) {
  store_->SetInt("a", 1);
  store_->SetString("a", "now a string");  // a key holds one value of one type
  store_->SetInt("b", 2);
  store_->SetInt("c", 3);
  store_->DeleteKey("b");
  store_->DeleteKey("never there");
  PrefStore& s = Reopened();
  EXPECT_EQ(s.GetString("a"), "now a string");
  EXPECT_EQ(s.GetInt("a", -1), -1);
  EXPECT_FALSE(s.HasKey("b"));
  EXPECT_TRUE(s.HasKey("c"));
  EXPECT_EQ(s.All().size(), 2u);

  s.DeleteAll();
  s.SetInt("Currency", 0);  // the menu's first-run sequence
  PrefStore& t = Reopened();
  EXPECT_FALSE(t.HasKey("a"));
  EXPECT_FALSE(t.HasKey("c"));
  ASSERT_EQ(t.All().size(), 1u);
  EXPECT_EQ(t.All()[0].key, "Currency");
  EXPECT_TRUE(t.LastWriteDurable());
}

// ---- The file ----

TEST(PrefSqliteTest, ReadsSeeWritesOfAnotherConnection) {
  TempDir dir;
  auto reader = OpenOrFail(dir.Path());
  EXPECT_FALSE(reader->HasKey("k"));
  {
    auto writer = OpenOrFail(dir.Path());
    writer->SetInt("k", 41);
    EXPECT_EQ(reader->GetInt("k"), 41);
    writer->SetFloat("k", 2.5f);
    EXPECT_EQ(reader->GetFloat("k"), 2.5f);
    writer->DeleteAll();
  }
  EXPECT_FALSE(reader->HasKey("k"));
}

TEST(PrefSqliteTest, MissingDirectoriesAreCreated) {
  TempDir dir;
  const std::string nested = dir.Path() + "/a/b/slipstream";
  auto store = OpenOrFail(nested);
  store->SetInt("k", 1);
  EXPECT_TRUE(fs::exists(nested + "/prefs.sqlite"));
}

TEST(PrefSqliteTest, UnusableDirectoryFallsBackToMemory) {
  TempDir dir;
  WriteFile(dir.Path() + "/file", "x");
  for (const std::string& bad : {dir.Path() + "/file", dir.Path() + "/file/slipstream"}) {
    PrefOpenResult r = OpenPrefStore(bad);
    EXPECT_FALSE(r.persistent);
    ASSERT_TRUE(r.store);
    EXPECT_NE(r.error.find(bad), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("ot a directory"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    r.store->SetInt("k", 4);
    EXPECT_EQ(r.store->GetInt("k"), 4);
  }
}

TEST(PrefSqliteTest, DirectoryInPlaceOfTheFileIsReportedNotMoved) {
  TempDir dir;
  fs::create_directory(dir.Save());
  PrefOpenResult r = OpenPrefStore(dir.Path());
  EXPECT_FALSE(r.persistent);
  EXPECT_NE(r.error.find(dir.Save()), std::string::npos) << r.error;
  EXPECT_TRUE(r.movedAside.empty());
  EXPECT_TRUE(fs::is_directory(dir.Save()));
}

// Builds a SQLite file with the given SQL, as another program would.
void MakeSqliteFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* label;  // in the aside name
};
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class PrefBadFileTest : public testing::TestWithParam<BadFile> {};

INSTANTIATE_TEST_SUITE_P(
    Files, PrefBadFileTest,
    testing::Values(
        BadFile{"Garbage",
                [](const std::string& p) {
                  WriteFile(p, RandomBytes(5000, 1));
                  WriteFile(p + "-wal", RandomBytes(700, 2));
                },
                "damaged"},
        BadFile{"CorruptPages",
                [](const std::string& p) {
                  // Our own save with its pages overwritten past the header: only the integrity
                  // check can tell.
                  MakeSqliteFile(p,
                                 "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                                 " INSERT INTO prefs SELECT 'key' || i, printf('%.200c', 'v') FROM n;");
                  std::string bytes = ReadFile(p);
                  ASSERT_GT(bytes.size(), 4u * 4096);
                  for (size_t i = 2 * 4096 + 16; i < 4 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
                  WriteFile(p, bytes);
                },
                "damaged"},
        BadFile{"OtherApplicationId",
                [](const std::string& p) {
                  MakeSqliteFile(p, "PRAGMA application_id = 1234; CREATE TABLE prefs(key, value);");
                },
                "foreign"},
        BadFile{"ForeignPrefsTable",
                [](const std::string& p) {
                  // Another program's file that happens to have a table of this name.
                  MakeSqliteFile(p, "CREATE TABLE prefs(name TEXT, data BLOB); INSERT INTO prefs VALUES('x', x'00ff');");
                },
                "foreign"},
        BadFile{"ForeignPrefsTableInWal",
                [](const std::string& p) {
                  MakeSqliteFile(p, "PRAGMA journal_mode = WAL; CREATE TABLE prefs(key TEXT, value);"
                                    "INSERT INTO prefs VALUES('Currency', 5);");
                },
                "foreign"},
        BadFile{"OtherTables",
                [](const std::string& p) { MakeSqliteFile(p, "CREATE TABLE notes(body); INSERT INTO notes VALUES('x');"); },
                "foreign"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PrefBadFileTest, IsMovedAsideUntouchedAndTheSaveStartsEmpty) {
  TempDir dir;
  GetParam().make(dir.Save());
  const std::string original = ReadFile(dir.Save());
  const bool hadWal = fs::exists(dir.Save() + "-wal");
  const std::string originalWal = hadWal ? ReadFile(dir.Save() + "-wal") : "";

  LogCapture log;
  PrefOpenResult r = OpenPrefStore(dir.Path());
  ASSERT_TRUE(r.persistent) << r.error;
  ASSERT_FALSE(r.movedAside.empty());
  EXPECT_EQ(r.movedAside.rfind(dir.Save() + "." + GetParam().label + "-", 0), 0u) << r.movedAside;
  EXPECT_EQ(ReadFile(r.movedAside), original);
  if (hadWal) {
    EXPECT_EQ(ReadFile(r.movedAside + "-wal"), originalWal);
  }
  EXPECT_TRUE(LoggedErrorWith(log, dir.Save(), r.movedAside));

  EXPECT_TRUE(r.store->All().empty());
  r.store->SetString("PlayerName", "你");
  r.store.reset();
  auto again = OpenOrFail(dir.Path());
  EXPECT_EQ(again->GetString("PlayerName"), "你");
}

TEST(PrefSqliteTest, ASecondDamagedFileDoesNotReplaceTheFirst) {
  TempDir dir;
  const std::string first = RandomBytes(3000, 10), second = RandomBytes(3000, 11);
  LogCapture log;
  WriteFile(dir.Save(), first);
  const std::string aside1 = OpenPrefStore(dir.Path()).movedAside;
  WriteFile(dir.Save(), second);  // most likely within the same second as the first
  const std::string aside2 = OpenPrefStore(dir.Path()).movedAside;
  ASSERT_FALSE(aside1.empty());
  ASSERT_FALSE(aside2.empty());
  EXPECT_NE(aside1, aside2);
  EXPECT_EQ(ReadFile(aside1), first);
  EXPECT_EQ(ReadFile(aside2), second);
}

TEST(PrefSqliteTest, AnEmptyFileIsAdopted) {
  TempDir dir;
  WriteFile(dir.Save(), "");
  auto store = OpenOrFail(dir.Path());
  store->SetInt("k", 1);
  EXPECT_EQ(OpenOrFail(dir.Path())->GetInt("k"), 1);
}

// The file stops growing in the middle of the game (here: a file size limit): values stay in
// memory, the failure is logged once, and the writes go through once the disk takes them again.
TEST(PrefSqliteTest, FailedWritesStayInMemoryAndAreRetried) {
  TempDir dir;
  const std::string big(1 << 20, 'b');
  const int code = InChild([&] {
    PrefOpenResult r = OpenPrefStore(dir.Path());
    if (!r.persistent) return 10;
    PrefStore& s = *r.store;
    s.SetInt("before", 1);
    if (!s.LastWriteDurable()) return 11;

    LogCapture log;
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 256 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 12;
    s.SetString("big", big);
    if (s.LastWriteDurable()) return 13;
    if (s.GetString("big") != big) return 14;
    s.SetString("big2", big);
    s.DeleteKey("before");
    if (s.HasKey("before") || s.GetString("big2") != big) return 15;
    if (log.Lines().empty()) return 16;
    for (const auto& line : log.Lines())
      if (line.level != LogLevel::Error || line.text.find(dir.Save()) == std::string::npos) return 17;
    if (log.Lines().size() != 1) return 18;  // same cause three times: logged once

    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 19;
    s.SetInt("after", 2);
    return s.LastWriteDurable() ? 0 : 20;
  });
  ASSERT_EQ(code, 0);
  auto store = OpenOrFail(dir.Path());
  EXPECT_FALSE(store->HasKey("before"));
  EXPECT_EQ(store->GetString("big"), big);
  EXPECT_EQ(store->GetString("big2"), big);
  EXPECT_EQ(store->GetInt("after"), 2);
}

TEST(PrefSqliteTest, NaNIsNotSavedButKeptInMemory) {
  TempDir dir;
  LogCapture log;
  auto store = OpenOrFail(dir.Path());
  store->SetFloat("f", std::nanf(""));
  EXPECT_FALSE(store->LastWriteDurable());
  EXPECT_TRUE(std::isnan(store->GetFloat("f")));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NaN"));
  store->SetFloat("f", 1.0f);
  EXPECT_TRUE(store->LastWriteDurable());
  store.reset();
  EXPECT_EQ(OpenOrFail(dir.Path())->GetFloat("f"), 1.0f);
}

// A child writes keys as fast as it can and acknowledges each one after the call returns; it is
// killed at a random moment. Every acknowledged key must be there afterwards, over several rounds
// on the same file (each reopening after a kill mid-write).
TEST(PrefSqliteTest, AcknowledgedWritesSurviveAKill) {
  TempDir dir;
  std::mt19937 rng(20241223);
  std::vector<int> acked;
  for (int round = 0; round < 6; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      PrefOpenResult r = OpenPrefStore(dir.Path());
      if (!r.persistent) _exit(3);
      for (int i = 0; i < 100000; ++i) {
        r.store->SetInt("r" + std::to_string(round) + "k" + std::to_string(i), i * 31 + round);
        if (!r.store->LastWriteDurable()) _exit(4);
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(5);
      }
      _exit(0);
    }
    close(fds[1]);
    // Let it acknowledge a few writes, then kill it somewhere inside a later one.
    const int waitFor = std::uniform_int_distribution<int>(1, 40)(rng);
    int got = 0, last = -1;
    while (got < waitFor && read(fds[0], &last, sizeof last) == sizeof last) ++got;
    usleep(std::uniform_int_distribution<int>(0, 1500)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
    while (read(fds[0], &last, sizeof last) == sizeof last) ++got;
    close(fds[0]);
    ASSERT_EQ(last, got - 1);
    acked.push_back(got);

    auto store = OpenOrFail(dir.Path());
    for (int r = 0; r <= round; ++r)
      for (int i = 0; i < acked[r]; ++i)
        ASSERT_EQ(store->GetInt("r" + std::to_string(r) + "k" + std::to_string(i), -1), i * 31 + r)
            << "round " << r << " key " << i << " of " << acked[r];
  }
}

// A process killed mid-write keeps what the page cache holds; only a power cut shows whether
// the write-ahead log reached the disk. So: a default file system that counts the syncs of
// write-ahead logs. Every acknowledged write must have synced the log before it returned.
namespace walsync {
sqlite3_vfs* base = nullptr;
sqlite3_vfs counting;
sqlite3_io_methods walMethods;
int (*baseSync)(sqlite3_file*, int) = nullptr;
int syncs = 0;

int CountingSync(sqlite3_file* f, int flags) {
  ++syncs;
  return baseSync(f, flags);
}
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = base->xOpen(base, name, file, flags, outFlags);
  if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) && file->pMethods) {
    if (!baseSync) {
      walMethods = *file->pMethods;
      baseSync = walMethods.xSync;
      walMethods.xSync = CountingSync;
    }
    file->pMethods = &walMethods;
  }
  return rc;
}
}  // namespace walsync

TEST(PrefSqliteTest, EveryWriteSyncsTheLogBeforeItReturns) {
  walsync::base = sqlite3_vfs_find(nullptr);
  ASSERT_NE(walsync::base, nullptr);
  walsync::counting = *walsync::base;
  walsync::counting.zName = "slip-counting";
  walsync::counting.xOpen = walsync::Open;
  ASSERT_EQ(sqlite3_vfs_register(&walsync::counting, 1), SQLITE_OK);
  {
    TempDir dir;
    auto store = OpenOrFail(dir.Path());
    store->SetInt("warm", 1);
    const int before = walsync::syncs;
    for (int i = 0; i < 20; ++i) {
      store->SetInt("k" + std::to_string(i), i);
      EXPECT_TRUE(store->LastWriteDurable());
    }
    store->DeleteKey("k3");
    EXPECT_GE(walsync::syncs - before, 21) << "a write acknowledged before its log is on the disk";
  }
  sqlite3_vfs_register(walsync::base, 1);
  sqlite3_vfs_unregister(&walsync::counting);
}

// Several processes open the same new save at once and write different keys. None of them
// warns about the journal: the save is in WAL once the first has made it.
TEST(PrefSqliteTest, ProcessesCreatingAndWritingAtOnceKeepEveryKey) {
  TempDir dir;
  constexpr int kKeys = 20;
  const std::vector<std::string> prefixes = {"a", "b", "c", "d", "e", "f"};
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (const std::string& prefix : prefixes) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // returns when the parent closes the gate
      LogCapture log;
      PrefOpenResult r = OpenPrefStore(dir.Path());
      if (!r.persistent) _exit(3);
      if (!log.Lines().empty()) _exit(6);  // a warning, or the new save taken for a foreign file
      for (int i = 0; i < kKeys; ++i) {
        r.store->SetInt(prefix + std::to_string(i), i);
        if (!r.store->LastWriteDurable()) _exit(4);
      }
      // Each sees the other's writes once both are done; at least its own.
      _exit(static_cast<int>(r.store->All().size()) >= kKeys ? 0 : 5);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  auto store = OpenOrFail(dir.Path());
  EXPECT_EQ(store->All().size(), prefixes.size() * kKeys);
  for (const std::string& prefix : prefixes)
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(store->GetInt(prefix + std::to_string(i), -1), i) << prefix << i;
}

// Several stores (processes) change one key at once by reading and writing it; every change must
// count. Before AddInt and Transaction a read-add-write in three steps lost some of them.
TEST(PrefSqliteTest, ConcurrentReadModifyWritesLoseNothing) {
  struct Case {
    const char* name;
    int processes, each;
    std::function<void(PrefStore&)> step;  // adds 1 to "Currency"
  };
  const Case cases[] = {
      {"AddInt, two stores", 2, 40, [](PrefStore& s) { s.AddInt("Currency", 1); }},
      {"AddInt, eight stores", 8, 10, [](PrefStore& s) { s.AddInt("Currency", 1); }},
      {"a read and a write in a transaction", 4, 15,
       [](PrefStore& s) { s.Transaction([&] { s.SetInt("Currency", s.GetInt("Currency") + 1); }); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    OpenOrFail(dir.Path())->SetInt("Currency", 0);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < c.processes; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        PrefOpenResult r = OpenPrefStore(dir.Path());
        char ch;
        (void)!read(gate[0], &ch, 1);  // all start together
        if (!r.persistent) _exit(3);
        for (int i = 0; i < c.each; ++i) {
          c.step(*r.store);
          if (!r.store->LastWriteDurable()) _exit(4);
        }
        _exit(0);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
    }
    EXPECT_EQ(OpenOrFail(dir.Path())->GetInt("Currency"), c.processes * c.each) << c.name;
  }
}

// A child commits a reward and an unlock in one transaction, again and again, and is killed at a
// random moment: the two always go together, and every acknowledged one is there.
TEST(PrefSqliteTest, ATransactionSurvivesAKillWholeOrNotAtAll) {
  TempDir dir;
  std::mt19937 rng(20261225);
  for (int round = 0; round < 8; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      PrefOpenResult r = OpenPrefStore(dir.Path());
      if (!r.persistent) _exit(3);
      for (int i = 0;; ++i) {
        const bool ok = r.store->Transaction([&] {
          r.store->AddInt("Currency", 500);
          r.store->SetInt("UnlockedLevels", r.store->GetInt("UnlockedLevels", 1) + 1);
        });
        if (!ok) _exit(4);
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(5);
      }
    }
    close(fds[1]);
    const int waitFor = std::uniform_int_distribution<int>(1, 15)(rng);
    int got = 0, last = -1;
    while (got < waitFor && read(fds[0], &last, sizeof last) == sizeof last) ++got;
    usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
    while (read(fds[0], &last, sizeof last) == sizeof last) ++got;
    close(fds[0]);

    auto store = OpenOrFail(dir.Path());
    const int unlocked = store->GetInt("UnlockedLevels", 1), currency = store->GetInt("Currency");
    ASSERT_EQ(currency, 500 * (unlocked - 1)) << "round " << round;
    store->DeleteAll();
    ASSERT_GE(unlocked - 1, got) << "round " << round;
  }
}

// Values another tool wrote that this game never writes itself.
TEST(PrefSqliteTest, ValuesBeyondIntReadAsTheNearestInt) {
  TempDir dir;
  OpenOrFail(dir.Path())->SetInt("k", 1);
  MakeSqliteFile(dir.Save(), "INSERT INTO prefs VALUES('Currency', 3000000000), ('low', -3000000000)");
  auto store = OpenOrFail(dir.Path());
  EXPECT_EQ(store->GetInt("Currency"), std::numeric_limits<int>::max());
  EXPECT_EQ(store->GetInt("low"), std::numeric_limits<int>::min());
  EXPECT_EQ(store->AddInt("Currency", 1), std::numeric_limits<int>::max());
  EXPECT_EQ(store->GetInt("k"), 1);
}

// ---- A save that cannot be written ----

// Runs `body` in a child that file permissions apply to: as root (which they do not stop) the
// child takes the user nobody, and `dir` is handed to it first.
int AsUnprivileged(const std::string& dir, const std::function<int()>& body) {
  if (geteuid() == 0)
    for (const auto& e : fs::recursive_directory_iterator(dir)) (void)!chown(e.path().c_str(), 65534, 65534);
  if (geteuid() == 0) (void)!chown(dir.c_str(), 65534, 65534);
  return InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 90;
    return body();
  });
}

struct Unwritable {
  const char* name;
  std::function<void(const TempDir&)> make, mend;
  const char* cause;
};
void PrintTo(const Unwritable& u, std::ostream* os) { *os << u.name; }

class PrefUnwritableTest : public testing::TestWithParam<Unwritable> {};

INSTANTIATE_TEST_SUITE_P(
    Saves, PrefUnwritableTest,
    testing::Values(
        Unwritable{"ReadOnlyFolder", [](const TempDir& d) { fs::permissions(d.Path(), fs::perms(0555)); },
                   [](const TempDir& d) { fs::permissions(d.Path(), fs::perms(0755)); }, "folder"},
        Unwritable{"ReadOnlyFile", [](const TempDir& d) { fs::permissions(d.Save(), fs::perms(0444)); },
                   [](const TempDir& d) { fs::permissions(d.Save(), fs::perms(0644)); }, "read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

// The existing save is still read, the writes stay in memory with the cause, nothing is made beside
// the file, and once the permissions are mended the save works as before.
TEST_P(PrefUnwritableTest, IsReadAndLeftAsItWas) {
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms(0755));
  {
    auto store = OpenOrFail(dir.Path());
    store->SetInt("Currency", 7000);
    store->SetInt("UnlockedLevels", 3);
  }
  const std::string before = ReadFile(dir.Save());
  GetParam().make(dir);
  const std::string cause = GetParam().cause;
  const int code = AsUnprivileged(dir.Path(), [&] {
    PrefOpenResult r = OpenPrefStore(dir.Path());
    if (r.persistent) return 10;
    if (!r.readExisting) return 11;
    if (r.error.find(cause) == std::string::npos || r.error.find('\n') != std::string::npos) return 12;
    if (r.store->GetInt("Currency") != 7000 || r.store->GetInt("UnlockedLevels") != 3) return 13;
    if (!r.store->LastWriteDurable()) return 14;
    r.store->AddInt("Currency", 500);
    if (r.store->LastWriteDurable() || r.store->GetInt("Currency") != 7500) return 15;
    if (r.store->LastWriteFailure().find(cause) == std::string::npos) return 16;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(dir.Save()), before);
  for (const char* c : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(dir.Save() + c)) << c;

  GetParam().mend(dir);
  EXPECT_EQ(AsUnprivileged(dir.Path(), [&] {
              PrefOpenResult r = OpenPrefStore(dir.Path());
              if (!r.persistent) return 20;
              r.store->AddInt("Currency", 1);
              return r.store->LastWriteDurable() ? 0 : 21;
            }),
            0);
  EXPECT_EQ(OpenOrFail(dir.Path())->GetInt("Currency"), 7001);
}

// An index file an older run left read-only beside a writable save is mended, not fatal.
TEST(PrefSqliteTest, AReadOnlyLeftOverIndexIsMended) {
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms(0755));
  OpenOrFail(dir.Path())->SetInt("Currency", 10);
  WriteFile(dir.Save() + "-shm", "");
  fs::permissions(dir.Save() + "-shm", fs::perms(0444));
  EXPECT_EQ(AsUnprivileged(dir.Path(), [&] {
              PrefOpenResult r = OpenPrefStore(dir.Path());
              if (!r.persistent) return 10;
              r.store->AddInt("Currency", 1);
              return r.store->LastWriteDurable() ? 0 : 11;
            }),
            0);
  EXPECT_EQ(OpenOrFail(dir.Path())->GetInt("Currency"), 11);
}

// ---- Process-wide store and the default directory ----

TEST(PrefsTest, CurrentStoreIsMemoryUntilReplaced) {
  Prefs().SetInt("k", 1);
  EXPECT_EQ(Prefs().GetInt("k"), 1);
  auto replacement = MakeMemoryPrefStore();
  replacement->SetInt("k", 2);
  SetPrefs(std::move(replacement));
  EXPECT_EQ(Prefs().GetInt("k"), 2);
  SetPrefs(nullptr);  // back to a fresh memory store
  EXPECT_FALSE(Prefs().HasKey("k"));
}

TEST(PrefsTest, DefaultDataDirFollowsXdgThenHome) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  setenv("HOME", "/home/rider", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(DefaultDataDir(), "/data/slipstream");
  setenv("XDG_DATA_HOME", "relative/dir", 1);  // only an absolute path counts
  EXPECT_EQ(DefaultDataDir(), "/home/rider/.local/share/slipstream");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DefaultDataDir(), "/home/rider/.local/share/slipstream");
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  restore("XDG_DATA_HOME", xdg);
  restore("HOME", home);
}

}  // namespace
}  // namespace platform
