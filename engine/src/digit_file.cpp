/* The digit file: decimal text " 3.1415…  " or the raw binary float layout. */
#include <cstring>

#include "engine_internal.h"

int path_means_no_file(const char *path)
{
    return path[0] == '\0' || std::strcmp(path, "NONE") == 0 || std::strcmp(path, "none") == 0;
}

int path_wants_raw(const char *path)
{
    const size_t len = std::strlen(path);
    if (len < 5) return 0;
    const char *ending = path + len - 4;
    return std::strcmp(ending, ".RAW") == 0 || std::strcmp(ending, ".raw") == 0;
}

/* The library writes "0.314159…e1"; the exponent becomes two blanks and the
   leading "0.3" becomes " 3.". */
void write_text_digits(FILE *file, mpf_t x, int32_t digits)
{
    mpf_out_str(file, 10, static_cast<size_t>(digits) + 2, x);
    std::fflush(file);
    std::fseek(file, -2, SEEK_END);
    std::fwrite("  ", 1, 2, file);
    std::rewind(file);
    std::fwrite(" 3.", 1, 3, file);
}

/* Exponent 1 (in 32-bit words) as 4 little-endian bytes, then the mantissa of
   `words` 32-bit words (the value times 2^(32 (words - 1)), truncated) in the
   library's portable raw integer layout: 4-byte big-endian byte count, then the
   bytes most significant first without leading zeros. */
long write_raw_float(FILE *file, mpf_t x, int32_t words)
{
    static const unsigned char exponent[4] = {1, 0, 0, 0};
    mpf_t scaled;
    mpf_init2(scaled, mpf_get_prec(x));
    mpf_mul_2exp(scaled, x, 32UL * static_cast<unsigned long>(words - 1));
    mpz_t mantissa;
    mpz_init(mantissa);
    mpz_set_f(mantissa, scaled);
    mpf_clear(scaled);
    long written = static_cast<long>(std::fwrite(exponent, 1, 4, file));
    written += static_cast<long>(mpz_out_raw(file, mantissa));
    mpz_clear(mantissa);
    return written;
}
