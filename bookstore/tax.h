// The tax a price holds: shelf prices include it, so the tax of an amount is the
// part of it that the rate adds to the net, rounded once, on a receipt's total.
#pragma once

#include <cstdint>
#include <string>

// A tax rate in hundredths of a percent: "6" is 600, "6.5" is 650, "0" is 0.
// False for a text that is not 0 to 100 with at most two places.
bool readTaxRate(const std::string& text, int* hundredths);

// The rate as the settings write it: 600 is "6", 650 "6.5", 605 "6.05".
std::string taxRateText(int hundredths);

// The tax that an amount including it holds, exactly, rounded half away from
// zero to the cent: 106.00 at 6% holds 6.00, 10.00 holds 0.57 (0.566...), and a
// return's -10.00 holds -0.57.
std::int64_t taxContained(std::int64_t cents, int rateHundredths);
