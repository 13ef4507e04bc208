# The product's name, version and installed layout in one generated header,
# korvex/product_info.h, for every program (target korvex_product_info).
set(KORVEX_APPLICATION_ID "org.example.korvex2")
# Where the programs find their companions once installed, relative to the folder
# of the programs, so that an installed tree can be moved to another prefix.
file(RELATIVE_PATH KORVEX_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
set(KORVEX_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/korvex2)
# The engine library of the bench is private: in the multiarch folder where there
# is one, out of the loader's search path (the bench finds it by its RPATH, and
# a package needs no ldconfig call for it).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KORVEX_PRIVATE_LIB_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/korvex2)
else()
  set(KORVEX_PRIVATE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/korvex2)
endif()
file(RELATIVE_PATH KORVEX_HELPERS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KORVEX_HELPER_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/product_info.h.in
               ${CMAKE_BINARY_DIR}/generated/korvex/product_info.h @ONLY)
add_library(korvex_product_info INTERFACE)
target_include_directories(korvex_product_info INTERFACE ${CMAKE_BINARY_DIR}/generated)
