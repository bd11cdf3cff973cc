#include "menu/player_data.h"

#include "platform/log.h"
#include "platform/prefs.h"

namespace {
constexpr const char* kKey = "Currency";
}

void PlayerData::LoadCurrency() {
  if (platform::Prefs().HasKey(kKey))
    currency = platform::Prefs().GetInt(kKey);
  else
    ClearData();
}

int PlayerData::GetCurrency() {
  if (platform::Prefs().HasKey(kKey)) currency = platform::Prefs().GetInt(kKey);
  return currency;
}

void PlayerData::AddCurrency(int amount) {
  currency = GetCurrency() + amount;
  SaveCurrency();
}

void PlayerData::DeductCurrency(int amount) {
  if (currency >= 1) currency -= amount;
  SaveCurrency();
}

void PlayerData::SaveCurrency() { platform::Prefs().SetInt(kKey, currency); }

void PlayerData::ClearData() {
  platform::Prefs().DeleteAll();
  currency = startingCurrency;
  SaveCurrency();
  platform::Log::Info("Player data has been reset.");
}

int RewardForPlace(int reward, int pos) {
  if (pos <= 1) return reward;
  if (pos == 2) return static_cast<int>(static_cast<float>(reward) * 0.75f);
  if (pos == 3) return static_cast<int>(static_cast<float>(reward) * 0.5f);
  return 0;
}
