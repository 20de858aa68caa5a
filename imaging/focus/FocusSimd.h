#pragma once
// The attribute that compiles a hot loop of the focus code twice, for AVX2
// and for the baseline x86-64; the right one is chosen when the program
// loads. The loops it marks are integer arithmetic (or float without fused
// multiply-add, which AVX2 alone does not enable), so both give the same
// bits. Sanitizer and clang builds compile these loops for the baseline
// only, and so test it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&               \
    !defined(__SANITIZE_THREAD__)
#define PIXMIRA_FOCUS_SIMD __attribute__((target_clones("avx2", "default")))
#else
#define PIXMIRA_FOCUS_SIMD
#endif

// Loops written with AVX2 intrinsics, chosen at run time. Every x86-64 build
// has them, the sanitizer build included, so the tests that compare them
// with the plain loops run under the sanitizers too.
#if defined(__x86_64__)
#define PIXMIRA_FOCUS_HAS_AVX2 1
#include <immintrin.h>
#else
#define PIXMIRA_FOCUS_HAS_AVX2 0
#endif
