#pragma once
// The number forms the game shows.
#include <string>

namespace platform::Format {

// "{0:00}": at least two digits, zero-padded; negative numbers keep their sign ("-05").
std::string Pad2(int value);
// "N0": rounded half away from zero to a whole number, thousands grouped with commas: 1,234,568.
std::string N0(double value);
// The general number form: up to seven significant digits, no trailing zeros, no exponent for
// ordinary magnitudes (1e-5 <= |v| < 1e7): 3.141593, 0.1, 1234567, 1.234568E+07.
std::string General(double value);

}  // namespace platform::Format
