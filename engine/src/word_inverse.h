/* Inverses modulo a machine word, for exact division by a product and for
   Montgomery's reduction. */
#ifndef KORVEX_ENGINE_WORD_INVERSE_H
#define KORVEX_ENGINE_WORD_INVERSE_H

#include <cassert>

/* d^-1 modulo 2^(bits of U) for odd d of an unsigned type U of 32 bits or
   more: d is its own inverse to 3 bits (d^2 = 1 mod 8), and each Newton
   step x (2 - d x) doubles the correct bits. */
template <class U>
U word_inverse(U d)
{
    U x = d;
    for (unsigned bits = 3; bits < 8 * sizeof(U); bits *= 2) x *= 2 - d * x;
    assert(d * x == 1);
    return x;
}

#endif
