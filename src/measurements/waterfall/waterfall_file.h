#pragma once
// The waterfall window's own file and its text export.
#include <cstdint>
#include <string>
#include <vector>

#include "measurements/waterfall/waterfall_analysis.h"

// The waterfall file ".WTF": "VWTF", version, settings and slices. Version 2 added the dB SPL
// byte after the first slice's time; version 1 reads as dB re 1 V/V.
constexpr uint16_t kWaterfallFileVersion = 2;
std::vector<uint8_t> EncodeWaterfall(const WaterfallResult& w);
bool DecodeWaterfall(const std::vector<uint8_t>& bytes, WaterfallResult& w, std::string& why);
std::string WaterfallText(const WaterfallResult& w, const char* name);
