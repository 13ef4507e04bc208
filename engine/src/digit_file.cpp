/* The digit file: decimal text " 3.1415…  " or the raw binary float layout. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "digit_file.h"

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

/* errno of a failed stdio call, never 0: a short write without errno is a full disk. */
static int stdio_error()
{
    return errno != 0 ? errno : ENOSPC;
}

/* The library writes "0.314159…e1"; the exponent becomes two blanks and the
   leading "0.3" becomes " 3.".  Returns 0, or the errno of the first failure. */
static int write_text_digits(FILE *file, mpf_t x, int32_t digits)
{
    errno = 0;
    if (mpf_out_str(file, 10, static_cast<size_t>(digits) + 2, x) == 0) return stdio_error();
    if (std::fflush(file) != 0) return stdio_error();
    if (std::fseek(file, -2, SEEK_END) != 0) return stdio_error();
    if (std::fwrite("  ", 1, 2, file) != 2) return stdio_error();
    if (std::fseek(file, 0, SEEK_SET) != 0) return stdio_error();
    if (std::fwrite(" 3.", 1, 3, file) != 3) return stdio_error();
    return 0;
}

/* Exponent 1 (in 32-bit words) as 4 little-endian bytes, then the mantissa of
   `words` 32-bit words (the value times 2^(32 (words - 1)), truncated) in the
   library's portable raw integer layout: 4-byte big-endian byte count, then the
   bytes most significant first without leading zeros.  Returns the bytes
   written, or -1 with errno set when a write failed. */
static long write_raw_float(FILE *file, mpf_t x, int32_t words)
{
    static const unsigned char exponent[4] = {1, 0, 0, 0};
    mpf_t scaled;
    mpf_init2(scaled, mpf_get_prec(x));
    mpf_mul_2exp(scaled, x, 32UL * static_cast<unsigned long>(words - 1));
    mpz_t mantissa;
    mpz_init(mantissa);
    mpz_set_f(mantissa, scaled);
    mpf_clear(scaled);
    errno = 0;
    long written = -1;
    if (std::fwrite(exponent, 1, 4, file) == 4) {
        const size_t mantissa_bytes = mpz_out_raw(file, mantissa);
        if (mantissa_bytes != 0) written = 4 + static_cast<long>(mantissa_bytes);
    }
    const int error = stdio_error();
    mpz_clear(mantissa);
    errno = error;
    return written;
}

/* Writes the digit file; 0 when it is on disk whole, else the errno of the first
   failure, with whatever was written removed again. */
int write_digit_file_at(const char *path, mpf_t pi, int32_t digits, int32_t words)
{
    FILE *file = std::fopen(path, "w+b");
    if (!file) return stdio_error();
    int error = 0;
    try {
        if (path_wants_raw(path)) {
            if (write_raw_float(file, pi, words) < 0) error = stdio_error();
        } else {
            error = write_text_digits(file, pi, digits);
        }
    } catch (const std::bad_alloc &) {
        /* The conversion's memory ran out: no half-written file stays. */
        std::fclose(file);
        std::remove(path);
        throw;
    }
    struct stat st;
    const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = stdio_error();
    /* Only a regular file of ours is removed: never a device the path leads to. */
    if (error != 0 && regular) std::remove(path);
    return error;
}
