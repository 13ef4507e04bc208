# Writes a C++ source that pulls INPUT into .rodata with the assembler's .incbin,
# so large files cost no compile time. The file's size is baked in as a comment so
# the source (and its object) changes whenever the embedded file does.
file(SIZE "${INPUT}" size)
file(MD5 "${INPUT}" digest)
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} (${size} bytes, md5 ${digest}); do not edit.
#include <span>

asm(\".section .rodata\\n\"
    \".balign 16\\n\"
    \"korvex_embedded_${SYMBOL}_begin:\\n\"
    \".incbin \\\"${INPUT}\\\"\\n\"
    \"korvex_embedded_${SYMBOL}_end:\\n\"
    \".previous\\n\");

extern \"C\" const unsigned char korvex_embedded_${SYMBOL}_begin[];
extern \"C\" const unsigned char korvex_embedded_${SYMBOL}_end[];

namespace korvex::embedded {
std::span<const unsigned char> ${SYMBOL}()
{
    return {korvex_embedded_${SYMBOL}_begin, korvex_embedded_${SYMBOL}_end};
}
}
")
