#pragma once
// The MLS result as a file: the MLS window saves it as ".MLR" and the scratch file keeps one.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/mls/mls_measurement.h"

// The response file ".MLR" in the job folder: "VMLR", version, the result's fields, the impulse
// and the response, little-endian. The magic, the version and the sizes are checked on reading.
// Version 2 added the dB SPL choice and the sensitivity; a version 1 file reads as dB re 1 V/V.
constexpr uint16_t kMlsFileVersion = 2;
std::vector<uint8_t> EncodeMlsResult(const MlsResult& result, const char* comment);
bool DecodeMlsResult(const std::vector<uint8_t>& bytes, MlsResult& result, std::string& comment,
                     std::string& why);
