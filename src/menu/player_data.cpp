#include "menu/player_data.h"

#include <limits>
#include <optional>

#include "platform/log.h"
#include "platform/prefs.h"

namespace {
constexpr const char* kKey = "Currency";

const char* TypeName(platform::PrefType t) {
  switch (t) {
    case platform::PrefType::Int: return "an int";
    case platform::PrefType::Float: return "a float";
    case platform::PrefType::String: return "a string";
  }
  return "?";
}

// The stored amount as a whole number; empty when there is none. A float or a decimal text
// (another tool wrote it) counts as the number it holds.
std::optional<int> Stored() {
  const auto v = platform::Prefs().Get(kKey);
  if (!v) return std::nullopt;
  return platform::AsInt(*v);
}
}  // namespace

void PlayerData::LoadCurrency() {
  platform::Prefs().Transaction([] {
    platform::PrefStore& prefs = platform::Prefs();
    // Only a save with nothing in it is a first start. A save that lost just the currency keeps
    // its unlocks, best times, bikes and settings.
    if (prefs.All().empty()) {
      ClearData();
      return;
    }
    const auto v = prefs.Get(kKey);
    if (!v) {
      currency = startingCurrency;
      SaveCurrency();
      platform::Log::Warningf("the save has no \"{}\": it starts again from {}, everything else is kept", kKey,
                              currency);
      return;
    }
    if (v->type == platform::PrefType::Int) {
      currency = std::get<int>(v->value);
      return;
    }
    const auto converted = platform::AsInt(*v);
    currency = converted.value_or(startingCurrency);
    SaveCurrency();
    platform::Log::Warningf("\"{}\" was saved as {}; {} {}", kKey, TypeName(v->type),
                            converted ? "converted to" : "it holds no number, so it is now", currency);
  });
}

int PlayerData::GetCurrency() {
  if (const auto s = Stored()) currency = *s;
  return currency;
}

void PlayerData::AddCurrency(int amount) {
  // One step in the save, so that two games paying at once both count; held at the limit of int.
  platform::Prefs().Transaction([&] {
    if (!Stored()) SaveCurrency();  // nothing readable stored: add to the amount in memory
    currency = platform::Prefs().AddInt(kKey, amount);
  });
}

void PlayerData::DeductCurrency(int amount) {
  platform::Prefs().Transaction([&] {
    if (const auto s = Stored()) currency = *s;
    if (currency >= 1) {
      const int delta = amount == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -amount;
      if (!Stored()) SaveCurrency();
      currency = platform::Prefs().AddInt(kKey, delta);
    } else {
      SaveCurrency();
    }
  });
}

void PlayerData::SaveCurrency() { platform::Prefs().SetInt(kKey, currency); }

void PlayerData::ClearData() {
  platform::Prefs().Transaction([] {
    platform::Prefs().DeleteAll();
    currency = startingCurrency;
    SaveCurrency();
  });
  platform::Log::Info("Player data has been reset.");
}

int RewardForPlace(int reward, int pos) {
  if (pos <= 1) return reward;
  if (pos == 2) return static_cast<int>(static_cast<float>(reward) * 0.75f);
  if (pos == 3) return static_cast<int>(static_cast<float>(reward) * 0.5f);
  return 0;
}
