// What the processor the program runs on offers the readers' vector forms
// beyond SSE2, which every x86-64 processor has. Each reader's routines come
// in a plain form, always built, and forms that use these instructions
// (built with target attributes, so the program still runs anywhere); the
// list of forms a processor runs has the plain one first, and the last one
// is the one in use.
#pragma once

#if defined(__x86_64__)

inline bool ProcessorHasSsse3() { return __builtin_cpu_supports("ssse3"); }

inline bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }

// AVX-512 with byte and word lanes and byte permutes (F, BW, VBMI).
inline bool ProcessorHasAvx512Vbmi() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

// The same with byte compression (VBMI2) and the bit gathers of BMI2.
inline bool ProcessorHasAvx512Vbmi2() {
  return ProcessorHasAvx512Vbmi() && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

// The Galois-field affine byte operations (GFNI).
inline bool ProcessorHasGfni() { return __builtin_cpu_supports("gfni"); }

#endif  // __x86_64__
