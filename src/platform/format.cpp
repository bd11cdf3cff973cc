#include "platform/format.h"

#include <cmath>

#include <fmt/format.h>

namespace platform::Format {

std::string Pad2(int value) {
  // Race clocks format their fields every frame for every racer: no formatter for two digits.
  if (value >= 0 && value < 100) return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  if (value < 0) return fmt::format("-{:02}", -static_cast<long long>(value));
  return fmt::format("{:02}", value);
}

std::string N0(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  double r = std::round(value);
  bool negative = r < 0;
  std::string digits = fmt::format("{:.0f}", std::fabs(r));
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return (negative && r != 0) ? "-" + out : out;
}

std::string General(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";
  double a = std::fabs(value);
  if (a >= 1e-4 && a < 1e7) {  // the exponent form below -5 and from the eighth digit on
    // Fixed notation with seven significant digits, then trim.
    int exponent = static_cast<int>(std::floor(std::log10(a)));
    int decimals = std::max(0, 6 - exponent);
    std::string s = fmt::format("{:.{}f}", value, decimals);
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // Rounding can carry into an eighth digit (9999999.5 -> 10000000): use the exponent form.
    std::string digitsOnly;
    for (char c : s)
      if (c >= '0' && c <= '9') digitsOnly += c;
    while (digitsOnly.size() > 1 && digitsOnly.front() == '0') digitsOnly.erase(digitsOnly.begin());
    if (digitsOnly.size() <= 7 || s.find('.') != std::string::npos) return s;
  }
  std::string e = fmt::format("{:.6E}", value);  // d.ddddddE+XX
  size_t ePos = e.find('E');
  std::string mant = e.substr(0, ePos), exp = e.substr(ePos + 1);
  while (mant.back() == '0') mant.pop_back();
  if (mant.back() == '.') mant.pop_back();
  char sign = exp[0];
  std::string expDigits = exp.substr(1);
  while (expDigits.size() < 2) expDigits = "0" + expDigits;
  return mant + "E" + sign + expDigits;
}

}  // namespace platform::Format
