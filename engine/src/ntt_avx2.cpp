/* The transform kernels on AVX2 (eight lanes); compiled with -mavx2 and only
   called when the CPU reports AVX2. */
#include "ntt_lanes_avx2.h"

extern const ntt_kernels ntt_kernels_avx2 = ntt_impl<lanes_8>::table("avx2");
