#pragma once
// The AI strength levels; what each one sets is OpponentControl::SetDifficulty.
enum class AiDifficulty {
  Custom = 0, Easy = 1, EasyMedium = 2, Meduim = 3, Hard = 4, veryHard1 = 5, extremHard2 = 6, TooHard3 = 7,
};
