# korvex_embed_file(<library-target> <symbol> <source-target>)
# Carries the built file of <source-target> inside <library-target> as read-only
# bytes. The generated accessor is
#   std::span<const unsigned char> korvex::embedded::<symbol>();
# and is rebuilt whenever <source-target> is relinked.
set(KORVEX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedGenerate.cmake)

function(korvex_embed_file library symbol source_target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=$<TARGET_FILE:${source_target}> -DOUTPUT=${out}
            -DSYMBOL=${symbol} -P ${KORVEX_EMBED_SCRIPT}
    DEPENDS ${source_target} $<TARGET_FILE:${source_target}> ${KORVEX_EMBED_SCRIPT}
    COMMENT "Embedding ${source_target} as korvex::embedded::${symbol}"
    VERBATIM)
  target_sources(${library} PRIVATE ${out})
endfunction()
