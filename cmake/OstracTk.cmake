# Tk: the system's Tcl with a static Tk built from Debian's Tk source (scripts/fetch-tk-source.sh)
# and the shaping patch in tk-shaping/, or the system's stock Tk where that source is not there.
# Defines ostrac_tk (link target) and OSTRAC_SHAPED_TK (whether it is the patched build).
option(OSTRAC_STOCK_TK "Link the system's stock Tk even where Debian's Tk source is present" OFF)

if(NOT OSTRAC_TK_SOURCE_DIR)
  file(GLOB _ostrac_tk_configure "${PROJECT_BINARY_DIR}/tk-source/tk8.6-*/unix/configure")
  if(_ostrac_tk_configure)
    list(GET _ostrac_tk_configure 0 _ostrac_tk_configure)
    get_filename_component(OSTRAC_TK_SOURCE_DIR "${_ostrac_tk_configure}/../.." ABSOLUTE)
  endif()
endif()

set(OSTRAC_SHAPED_TK OFF)
if(NOT OSTRAC_STOCK_TK AND OSTRAC_TK_SOURCE_DIR AND EXISTS "${OSTRAC_TK_SOURCE_DIR}/unix/configure")
  set(OSTRAC_SHAPED_TK ON)
endif()

add_library(ostrac_tk INTERFACE)
if(NOT OSTRAC_SHAPED_TK)
  message(STATUS "Tk: the system's stock Tk (Bengali on screen is not shaped)")
  # The bridge talks to Xlib itself (its X error handlers).
  find_package(X11 REQUIRED)
  target_link_libraries(ostrac_tk INTERFACE ${TK_LIBRARY} X11::X11)
  return()
endif()
message(STATUS "Tk: shaped, built from ${OSTRAC_TK_SOURCE_DIR}")

include(ExternalProject)
include(ProcessorCount)
find_program(OSTRAC_MAKE make REQUIRED)
find_path(OSTRAC_TCL_CONFIG_DIR tclConfig.sh
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/tcl8.6 /usr/lib/tcl8.6 NO_DEFAULT_PATH REQUIRED)
pkg_check_modules(TK_X11 REQUIRED IMPORTED_TARGET x11 xext xft fontconfig xscrnsaver)
ProcessorCount(_ostrac_jobs)
if(_ostrac_jobs EQUAL 0)
  set(_ostrac_jobs 2)
endif()

set(_tk_dir ${PROJECT_BINARY_DIR}/tk-shaped)
set(_tk_patch ${PROJECT_SOURCE_DIR}/tk-shaping/tk-shaping.patch)
list(JOIN HARFBUZZ_CFLAGS " " _hb_cflags)
ExternalProject_Add(ostrac_tk_build
  PREFIX ${_tk_dir}
  SOURCE_DIR ${_tk_dir}/patched
  BINARY_DIR ${_tk_dir}/build
  DOWNLOAD_COMMAND ""
  UPDATE_COMMAND ""
  PATCH_COMMAND ${CMAKE_COMMAND} -DPRISTINE=${OSTRAC_TK_SOURCE_DIR} -DDEST=<SOURCE_DIR>
                -DPATCH=${_tk_patch} -P ${CMAKE_CURRENT_LIST_DIR}/OstracTkPatch.cmake
  CONFIGURE_COMMAND <SOURCE_DIR>/unix/configure --disable-shared --enable-threads --enable-xft
                    --with-tcl=${OSTRAC_TCL_CONFIG_DIR}
                    "CFLAGS=-O2 -fPIC -DTK_HARFBUZZ ${_hb_cflags}"
  BUILD_COMMAND ${OSTRAC_MAKE} -j${_ostrac_jobs} libtk8.6.a
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_tk_dir}/build/libtk8.6.a
  LOG_CONFIGURE ON
  LOG_BUILD ON
  LOG_OUTPUT_ON_FAILURE ON)
# A changed patch is applied to a fresh copy of the source.
ExternalProject_Add_StepDependencies(ostrac_tk_build patch ${_tk_patch}
  ${CMAKE_CURRENT_LIST_DIR}/OstracTkPatch.cmake)
# Tk's library scripts of this build (they carry the patched entry bindings), found beside the
# executable as app/db/schema.sql is.
ExternalProject_Add_Step(ostrac_tk_build library
  COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/library ${OSTRAC_RUNTIME_DIR}/app/tk8.6
  DEPENDEES patch
  ALWAYS ON)

add_library(ostrac_tk_static STATIC IMPORTED GLOBAL)
set_target_properties(ostrac_tk_static PROPERTIES IMPORTED_LOCATION ${_tk_dir}/build/libtk8.6.a)
add_dependencies(ostrac_tk_static ostrac_tk_build)
target_link_libraries(ostrac_tk_static INTERFACE PkgConfig::TK_X11 PkgConfig::FREETYPE
  PkgConfig::HARFBUZZ ZLIB::ZLIB ${CMAKE_DL_LIBS} Threads::Threads m)
target_link_libraries(ostrac_tk INTERFACE ostrac_tk_static)
target_compile_definitions(ostrac_tk INTERFACE OSTRAC_SHAPED_TK=1)
