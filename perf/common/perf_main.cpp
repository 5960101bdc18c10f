// The main of every benchmark program. A figure holds for the vector unit it ran on, so each
// run records the units in its context (the header of the console report, "context" in JSON),
// and --vector-unit=avx512|avx2|portable limits every transform and analogue loop to one, to
// time each unit on a processor that has the wider ones.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dsp/fft.h"
#include "dsp/mls.h"
#include "hardware/analog/vector_units.h"

namespace {

struct Choice {
  const char* name;
  FftUnits fft;
  bool mls;
  hardware::VectorUnits analog;
};

constexpr Choice kChoices[] = {
    {"avx512", FftUnits::kAvx512, true, {true, true}},
    {"avx2", FftUnits::kAvx2, true, {true, false}},
    {"portable", FftUnits::kNone, false, hardware::kPortableLoops},
};

const char* FftName(FftUnits units) {
  switch (units) {
    case FftUnits::kAvx512:
      return "AVX-512";
    case FftUnits::kAvx2:
      return "AVX2";
    case FftUnits::kNone:
      break;
  }
  return "portable";
}

const char* AnalogName(hardware::VectorUnits units) {
  if (units.avx512) return "AVX-512";
  return units.avx ? "AVX" : "portable";
}

// Takes --vector-unit=NAME out of the arguments; false for a name it does not know.
bool ApplyVectorUnitArgument(int& argc, char** argv) {
  constexpr const char* kFlag = "--vector-unit=";
  int kept = 1;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    const char* name = argv[i] + std::strlen(kFlag);
    const Choice* found = nullptr;
    for (const Choice& c : kChoices)
      if (std::strcmp(c.name, name) == 0) found = &c;
    if (found == nullptr) {
      std::fprintf(stderr, "--vector-unit: '%s' is none of avx512, avx2, portable\n", name);
      ok = false;
      continue;
    }
    SetFftVectorUnits(found->fft);
    SetMlsVectorUnit(found->mls);
    hardware::VectorUnitsLimit() = found->analog;
  }
  argc = kept;
  argv[argc] = nullptr;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ApplyVectorUnitArgument(argc, argv)) return 1;
  const hardware::VectorUnits cpu = hardware::ProcessorVectorUnits();
  benchmark::AddCustomContext("cpu_vector_units", cpu.avx512 ? "AVX-512, AVX2"
                                                  : cpu.avx  ? "AVX2"
                                                             : "none");
  benchmark::AddCustomContext("fft_vector_unit", FftName(FftVectorUnitsInUse()));
  benchmark::AddCustomContext("mls_vector_unit", MlsVectorUnitInUse() ? "AVX2" : "portable");
  benchmark::AddCustomContext("analog_vector_unit", AnalogName(hardware::AllowedVectorUnits()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
