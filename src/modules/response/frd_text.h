#pragma once
// The ".frd" text every response window exports: its '*' header lines, then one line of
// "frequency dB degrees" per point, CR LF after each.
#include <string>
#include <vector>

struct FrdPoint {
  float hz, db, degrees;
};
// Decimals of the three columns.
struct FrdDigits {
  int hz, db, degrees;
};

// header: whole lines, each with its leading '*', without the line end.
std::string FrdText(const std::vector<std::string>& header, const std::vector<FrdPoint>& points,
                    FrdDigits digits);
