// Compiler attributes of the fast forms shared by the closure and the search.
#ifndef GPR_CLONES_H
#define GPR_CLONES_H

// The fast search is compiled twice where the compiler can: for AVX2 and for
// the baseline instruction set. The program picks one when it starts, by what
// the processor offers; both give the same results. (The closure has forms of
// its own, AVX-512 among them: closure.cpp.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(GPR_NO_CLONES)
#define GPR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GPR_CLONES
#endif
#define GPR_INLINE inline __attribute__((always_inline))
#define GPR_INLINE_LAMBDA __attribute__((always_inline))

#endif
