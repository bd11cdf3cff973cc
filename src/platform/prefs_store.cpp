// The memory store, the process-wide current store and the default save directory. The SQLite
// store is in prefs_sqlite.cpp and keeps one of these memory stores as its read cache.
#include "platform/prefs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include <fmt/format.h>

namespace platform {
namespace {

class MemoryPrefStore final : public PrefStore {
 public:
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
    return it != values_.end() && it->second.type == type ? &it->second : nullptr;
  }

  std::map<std::string, PrefValue> values_;  // ordered: All() is sorted by key
};

std::unique_ptr<PrefStore>& Current() {
  static std::unique_ptr<PrefStore> store;
  return store;
}

}  // namespace

std::unique_ptr<PrefStore> MakeMemoryPrefStore() { return std::make_unique<MemoryPrefStore>(); }

PrefStore& Prefs() {
  auto& store = Current();
  if (!store) store = MakeMemoryPrefStore();
  return *store;
}

void SetPrefs(std::unique_ptr<PrefStore> store) { Current() = std::move(store); }

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/slipstream";
  // No home at all: keep the save beside the working directory.
  const char* home = ".";
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0')
    home = h;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
    home = pw->pw_dir;
  return fmt::format("{}/.local/share/slipstream", home);
}

}  // namespace platform
