/* The digit file: decimal text " 3.1415…  " or the raw binary float layout,
   chosen by the path's ending. */
#ifndef KORVEX_ENGINE_DIGIT_FILE_H
#define KORVEX_ENGINE_DIGIT_FILE_H

#include <cstdint>

#include <gmp.h>

/* 1 when the path asks for no file: empty, "NONE" or "none". */
int path_means_no_file(const char *path);

/* 1 when the path ends in ".RAW" or ".raw" after at least one character. */
int path_wants_raw(const char *path);

/* Creates and writes the digit file at path: x (about pi) as text with
   digits + 2 significant decimals patched to " 3.…  ", or as `words` 32-bit
   words (L + 1) in the raw layout, by the path's name.  Returns 0, or the
   errno of the first failure after removing the partial file. */
int write_digit_file_at(const char *path, mpf_t pi, int32_t digits, int32_t words);

#endif
