/* The transform kernels in plain C++: one lane, the same arithmetic as the
   vector kernels, for any x86-64. */
#include "ntt_kernel_impl.h"

namespace {

struct lanes_1 {
    using vec = uint32_t;
    static const size_t lanes = 1;
    /* Plain bit-reversed order: no level leaves its words transposed. */
    static size_t position(size_t i, int) { return i; }
    static vec load(const uint32_t *p) { return *p; }
    static void store(uint32_t *p, vec v) { *p = v; }
    static vec set1(uint32_t v) { return v; }
    static vec add(vec a, vec b) { return a + b; }
    static vec sub(vec a, vec b) { return a - b; }
    static vec min(vec a, vec b) { return a < b ? a : b; }
    static vec mont(vec a, vec b, vec p, vec pinv)
    {
        const uint64_t t = uint64_t(a) * b;
        const uint32_t m = uint32_t(t) * pinv;
        return uint32_t(t >> 32) - uint32_t((uint64_t(m) * p) >> 32) + p;
    }
    static vec shoup(vec y, vec w, vec wq, vec, vec p)
    {
        const uint32_t q = uint32_t((uint64_t(y) * wq) >> 32);
        return y * w - q * p;
    }
};

}  // namespace

extern const ntt_kernels ntt_kernels_portable = ntt_impl<lanes_1>::table("portable");
