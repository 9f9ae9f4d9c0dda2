// Compiler attributes of the fast forms shared by the closure and the search.
#ifndef GPR_CLONES_H
#define GPR_CLONES_H

// The general fast search is compiled twice where the compiler can: for AVX2
// and for the baseline instruction set. The program picks one when it starts,
// by what the processor offers; both give the same results. (The closure and
// the one-word search's row scan have the forms below, AVX-512 among them.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(GPR_NO_CLONES)
#define GPR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GPR_CLONES
#endif
#define GPR_INLINE inline __attribute__((always_inline))

// The instruction-set forms that the closure and the one-word search's row
// scan are built in where the compiler can, besides the baseline: the
// processor's best one is taken (closurebestform); all give the same results.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(GPR_NO_CLONES)
#define GPR_ISA_FORMS 1
#define GPR_TARGET_AVX2 __attribute__((target("avx2")))
// Clang takes the preferred vector width as an attribute of its own.
#if defined(__clang__)
#define GPR_TARGET_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"), min_vector_width(512)))
#else
#define GPR_TARGET_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512")))
#endif
#else
#define GPR_ISA_FORMS 0
#endif
#define GPR_INLINE_LAMBDA __attribute__((always_inline))

#endif
