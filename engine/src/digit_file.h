/* The digit file: decimal text " 3.1415…  " or the raw binary float layout,
   chosen by the path's ending. */
#ifndef KORVEX_ENGINE_DIGIT_FILE_H
#define KORVEX_ENGINE_DIGIT_FILE_H

#include <cstdint>
#include <cstdio>

#include <gmp.h>

/* 1 when the path asks for no file: empty, "NONE" or "none". */
int path_means_no_file(const char *path);

/* 1 when the path ends in ".RAW" or ".raw" after at least one character. */
int path_wants_raw(const char *path);

/* Writes x (about pi) with digits + 2 significant decimals, patched to " 3.…  ";
   returns 0, or the errno of the first failed call. */
int write_text_digits(FILE *file, mpf_t x, int32_t digits);

/* Writes x as w = L + 1 words of 32 bits in the raw layout; returns bytes written,
   or -1 with errno set. */
long write_raw_float(FILE *file, mpf_t x, int32_t words);

/* Creates and writes the digit file at path, text or raw by its name; returns 0,
   or the errno of the first failure after removing the partial file. */
int write_digit_file_at(const char *path, mpf_t pi, int32_t digits, int32_t words);

#endif
