// The memory store, the process-wide current store and the default save directory. The SQLite
// store is in prefs_sqlite.cpp and keeps one of these memory stores as its read cache.
#include "platform/prefs.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include <fmt/format.h>

namespace platform {
namespace {

class MemoryPrefStore : public PrefStore {
 public:
  // Assignment replaces the value together with its type, so a key holds one type at a time: after
  // SetString("k", "a"), SetInt("k", 1) drops the string and GetString("k", d) returns d.
  void SetInt(const std::string& key, int value) override { values_[key] = {PrefType::Int, value}; }
  void SetFloat(const std::string& key, float value) override { values_[key] = {PrefType::Float, value}; }
  void SetString(const std::string& key, const std::string& value) override {
    values_[key] = {PrefType::String, value};
  }

  int GetInt(const std::string& key, int defaultValue) const override {
    const PrefValue* v = Find(key, PrefType::Int);
    return v ? std::get<int>(v->value) : defaultValue;
  }
  float GetFloat(const std::string& key, float defaultValue) const override {
    const PrefValue* v = Find(key, PrefType::Float);
    return v ? std::get<float>(v->value) : defaultValue;
  }
  std::string GetString(const std::string& key, const std::string& defaultValue) const override {
    const PrefValue* v = Find(key, PrefType::String);
    return v ? std::get<std::string>(v->value) : defaultValue;
  }

  bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
  void DeleteKey(const std::string& key) override { values_.erase(key); }
  void DeleteAll() override { values_.clear(); }

  // Returns the value whatever its type, unlike the typed getters. AddInt depends on this to
  // convert a number kept as a float or as text.
  std::optional<PrefValue> Get(const std::string& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  std::vector<PrefEntry> All() const override {
    std::vector<PrefEntry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.push_back({key, value});
    return out;
  }

  bool LastWriteDurable() const override { return true; }

 private:
  // The stored value when it has the asked type; a value of another type reads as absent.
  const PrefValue* Find(const std::string& key, PrefType type) const {
    auto it = values_.find(key);
    // The pointer leads into the map and holds until that key is erased; the getters copy from it
    // at once.
    return it != values_.end() && it->second.type == type ? &it->second : nullptr;
  }

  std::map<std::string, PrefValue> values_;  // ordered: All() is sorted by key
};

// Stands in for a save that cannot be written: every write stays in memory and is reported as not
// durable, with the cause found when the save was opened.
class UnsavedPrefStore final : public PrefStore {
 public:
  // Loads through values_ rather than this class's own setters, so the initial values don't set
  // dirty_. When a key occurs twice in the list, the later entry wins.
  UnsavedPrefStore(std::vector<PrefEntry> values, std::string cause) : cause_(std::move(cause)) {
    for (auto& e : values) values_.Restore(e);
  }
  // The comma runs Dirty() before the write. A write counts as lost even if it changes nothing,
  // such as setting the same value or deleting a key that isn't there.
  void SetInt(const std::string& key, int value) override { Dirty(), values_.SetInt(key, value); }
  void SetFloat(const std::string& key, float value) override { Dirty(), values_.SetFloat(key, value); }
  void SetString(const std::string& key, const std::string& value) override { Dirty(), values_.SetString(key, value); }
  int GetInt(const std::string& key, int d) const override { return values_.GetInt(key, d); }
  float GetFloat(const std::string& key, float d) const override { return values_.GetFloat(key, d); }
  std::string GetString(const std::string& key, const std::string& d) const override { return values_.GetString(key, d); }
  bool HasKey(const std::string& key) const override { return values_.HasKey(key); }
  void DeleteKey(const std::string& key) override { Dirty(), values_.DeleteKey(key); }
  void DeleteAll() override { Dirty(), values_.DeleteAll(); }
  std::optional<PrefValue> Get(const std::string& key) const override { return values_.Get(key); }
  std::vector<PrefEntry> All() const override { return values_.All(); }
  // Stays true until the first write, since nothing has been lost so far; after that it is false
  // for the life of the store.
  bool LastWriteDurable() const override { return !dirty_; }
  std::string LastWriteFailure() const override { return dirty_ ? cause_ : ""; }

 private:
  void Dirty() { dirty_ = true; }
  class Values : public MemoryPrefStore {
   public:
    // Picks the setter by the type tag. The tag and the variant must agree, or std::get throws
    // std::bad_variant_access.
    void Restore(const PrefEntry& e) {
      switch (e.value.type) {
        case PrefType::Int: SetInt(e.key, std::get<int>(e.value.value)); break;
        case PrefType::Float: SetFloat(e.key, std::get<float>(e.value.value)); break;
        case PrefType::String: SetString(e.key, std::get<std::string>(e.value.value)); break;
      }
    }
  };
  Values values_;
  std::string cause_;
  bool dirty_ = false;
};

// A function-local static is built on first use, so other static initialisers can call this. The
// pointer is null until Prefs() or SetPrefs() fills it.
std::unique_ptr<PrefStore>& Current() {
  static std::unique_ptr<PrefStore> store;
  return store;
}

}  // namespace

std::unique_ptr<PrefStore> MakeMemoryPrefStore() { return std::make_unique<MemoryPrefStore>(); }

std::unique_ptr<PrefStore> MakeUnsavedPrefStore(std::vector<PrefEntry> values, std::string cause) {
  return std::make_unique<UnsavedPrefStore>(std::move(values), std::move(cause));
}

// Reads through Get and AsInt, so a number of another type still counts: "7" plus 3 stores the int
// 10. A missing or unreadable value counts as 0, and the key is an Int afterwards.
int PrefStore::AddInt(const std::string& key, int delta) {
  const auto current = Get(key);
  const int sum = SaturatingAdd(current ? AsInt(*current).value_or(0) : 0, delta);
  SetInt(key, sum);
  return sum;
}

// This base version just runs the body: there is no rollback, and writes made before an exception
// stay. The result is the store's durability after the body, which for an UnsavedPrefStore also
// reflects writes made before it.
bool PrefStore::Transaction(const std::function<void()>& body) {
  body();
  return LastWriteDurable();
}

int SaturatingAdd(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Two ints overflow only when their signs match, so the sign of b tells which end was passed:
  // INT_MAX + 1 stays INT_MAX.
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

std::optional<int> AsInt(const PrefValue& value) {
  auto fromDouble = [](double d) -> std::optional<int> {
    if (std::isnan(d)) return std::nullopt;
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    d = std::round(d);
    // The limits are checked before the cast because converting an out-of-range double to int is
    // undefined. Infinities end here too.
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
  };
  switch (value.type) {
    case PrefType::Int: return std::get<int>(value.value);
    case PrefType::Float: return fromDouble(std::get<float>(value.value));
    case PrefType::String: {
      const std::string& s = std::get<std::string>(value.value);
      size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
      if (b == std::string::npos) return std::nullopt;
      const char* first = s.data() + b;
      const char* last = s.data() + e + 1;
      // std::from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
      if (*first == '+') ++first;
      long long whole = 0;
      // end == last demands that the whole trimmed text is a number. "12abc" fails here and below,
      // while "2.6" stops at the point and goes on to the double parse, which gives 3.
      if (auto [end, ec] = std::from_chars(first, last, whole); end == last) {
        if (ec == std::errc()) return fromDouble(static_cast<double>(whole));
        // On overflow from_chars leaves whole at 0 but still moves past the digits. A huge value
        // with the right sign then saturates: twenty nines give INT_MAX.
        if (ec == std::errc::result_out_of_range) return fromDouble(*first == '-' ? -1e300 : 1e300);
      }
      double d = 0;
      // Takes fractions and exponents, so "1e3" gives 1000. from_chars also reads "inf" and "nan",
      // which isfinite turns away.
      if (auto [end, ec] = std::from_chars(first, last, d); end == last && ec == std::errc() && std::isfinite(d))
        return fromDouble(d);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

PrefStore& Prefs() {
  auto& store = Current();
  // Without a SetPrefs call, or after SetPrefs(nullptr), callers get a fresh, empty memory store.
  if (!store) store = MakeMemoryPrefStore();
  return *store;
}

// Destroys the previous store, so references taken earlier from Prefs() must not be used
// afterwards.
void SetPrefs(std::unique_ptr<PrefStore> store) { Current() = std::move(store); }

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as it would move the save with the working directory.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/slipstream";
  // No home at all: keep the save beside the working directory.
  const char* home = ".";
  // An empty HOME counts as unset; otherwise the path would start at the filesystem root. The user
  // database is asked next.
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0')
    home = h;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
    home = pw->pw_dir;
  return fmt::format("{}/.local/share/slipstream", home);
}

}  // namespace platform
