#pragma once
// The MLS window's text exports.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/mls/mls_measurement.h"

// Text export: `*` header lines then "Hz dB degrees" per point (".frd" layout), CR LF; the dB
// are MlsLevelDb's.
std::string MlsFrdText(const MlsResult& result, const char* name, const char* comment);
// The impulse as text: "ms value" per tap inside the gate.
std::string MlsImpulseText(const MlsResult& result, const char* name, const char* comment);
