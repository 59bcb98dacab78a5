# Every third-party library the project uses, found once and exposed as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Cups REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(TCL REQUIRED)

pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# Tcl/Tk 8.6 C API; Tk with shaped text where Debian's Tk source is present (OstracTk.cmake).
include(OstracTk)
add_library(ostrac_tcltk INTERFACE)
target_include_directories(ostrac_tcltk SYSTEM INTERFACE ${TCL_INCLUDE_PATH} ${TK_INCLUDE_PATH})
target_link_libraries(ostrac_tcltk INTERFACE ostrac_tk ${TCL_LIBRARY})

# Debian builds the stb implementations into libstb.
find_library(STB_LIBRARY stb REQUIRED)
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(ostrac_stb INTERFACE)
target_include_directories(ostrac_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
target_link_libraries(ostrac_stb INTERFACE ${STB_LIBRARY})

if(OSTRAC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(OSTRAC_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
