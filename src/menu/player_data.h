#pragma once
// The player's in-game currency, kept in the save under "Currency" with a copy in memory. All
// static; the stored value and `currency` agree after every operation.
#include <string>

class PlayerData {
 public:
  static inline int startingCurrency = 0;
  static inline int currency = 0;

  // Loads "Currency"; a save without it is cleared completely (first start on a device).
  static void LoadCurrency();
  static int GetCurrency();
  static void AddCurrency(int amount);
  // Deducts only while the balance is 1 or more, but stores the amount in every case.
  static void DeductCurrency(int amount);
  static void SaveCurrency();
  static void ClearData();
};

// Currency a finishing place earns from a level's reward: place 1 (or below) the whole reward,
// place 2 three quarters, place 3 half (fractions dropped), nothing from place 4 on.
int RewardForPlace(int reward, int pos);
