#pragma once
// The player's in-game currency, kept in the save under "Currency" with a copy in memory. All
// static; the stored value and `currency` agree after every operation. Every change is one atomic
// step in the save (another game or tool writing at the same time loses nothing), and sums are held
// at the limits of int instead of wrapping.
#include <string>

class PlayerData {
 public:
  static inline int startingCurrency = 0;
  static inline int currency = 0;

  // Loads "Currency". An empty save is a first start: cleared and set to `startingCurrency`. A save
  // that has other keys but no "Currency" gets `startingCurrency` and keeps the rest; a
  // "Currency" stored as a float or a text is converted to an int.
  static void LoadCurrency();
  static int GetCurrency();
  static void AddCurrency(int amount);
  // Deducts only while the (stored) balance is 1 or more, but stores the amount in every case.
  static void DeductCurrency(int amount);
  static void SaveCurrency();
  static void ClearData();
};

// Currency a finishing place earns from a level's reward: place 1 (or below) the whole reward,
// place 2 three quarters, place 3 half (fractions dropped), nothing from place 4 on.
int RewardForPlace(int reward, int pos);
