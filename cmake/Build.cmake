# Common compile settings for our own targets.

# The CI build (scripts/test) turns these on; a developer build may leave them off.
option(PENDULO_WERROR "Treat compiler warnings in our code as errors" OFF)
# Off by default: objects built with a precompiled header are cached per build
# tree only, so a shared compiler cache would no longer serve other checkouts.
option(PENDULO_PCH "Precompile the Qt headers most of our sources include" OFF)
set(PENDULO_DEBUG_INFO "full" CACHE STRING
  "Debug information in Debug builds: full (-g), lines (-g1: backtraces with lines, a fraction of the size) or split (-gsplit-dwarf)")
set_property(CACHE PENDULO_DEBUG_INFO PROPERTY STRINGS full lines split)
set(PENDULO_SANITIZE "" CACHE STRING "Sanitizers to build everything with, e.g. address,undefined")
# The sanitizer build turns this on: its instrumentation makes every program that
# links the static area libraries about 180 MB, over 10 GB for the suite.
option(PENDULO_SHARED_LIBS "Build the area libraries as shared libraries" OFF)
if(PENDULO_SHARED_LIBS)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
set(PENDULO_LINKER "" CACHE STRING
  "Linker for -fuse-ld= (lld links the test build's many executables in a fraction of the time); empty: the compiler's default")

if(PENDULO_LINKER)
  add_link_options(-fuse-ld=${PENDULO_LINKER})
endif()

if(PENDULO_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:Debug>:-g1>)
elseif(PENDULO_DEBUG_INFO STREQUAL "split")
  add_compile_options($<$<CONFIG:Debug>:-gsplit-dwarf>)
elseif(NOT PENDULO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "PENDULO_DEBUG_INFO must be full, lines or split, not '${PENDULO_DEBUG_INFO}'")
endif()

if(PENDULO_SANITIZE)
  # Every object and the link, third-party code included: a fault stops the test at once.
  add_compile_options(-fsanitize=${PENDULO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${PENDULO_SANITIZE})
  if(PENDULO_PCH AND PENDULO_SANITIZE MATCHES "undefined")
    # The precompiled header declares the Widgets classes in every source, and
    # UBSan's vptr checks then refer to their type information from programs
    # that use no widget: every program gets the library that defines it.
    add_link_options($<TARGET_FILE:Qt6::Widgets>)
  endif()
endif()

# The precompiled header: built once by pn_pch, reused by the area libraries and
# the tests (pendulo_use_pch), which are all compiled with the same flags. It sees
# Qt's include directories but none of the QT_<MODULE>_LIB definitions, which
# would otherwise reach every user (QTest picks its main by them). Sources that
# include GLib/GTK headers keep their own order (Qt's "signals" macro breaks GIO's
# headers when Qt comes first) and skip it.
if(PENDULO_PCH)
  if(PENDULO_CCACHE)
    # ccache serves objects built with a precompiled header only when told these are harmless.
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${PENDULO_CCACHE})
  endif()
  add_library(pn_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  # Flags every user gets too (-fPIC from Qt, -pthread below); a mismatch fails the build (-Winvalid-pch).
  set_target_properties(pn_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(pn_pch PRIVATE -pthread)
  target_compile_definitions(pn_pch PRIVATE QT_DISABLE_DEPRECATED_UP_TO=0x060400 QT_NO_CAST_FROM_ASCII)
  foreach(module Platform Core Gui Widgets Network)
    target_include_directories(pn_pch SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(pn_pch PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch.h>)
endif()

function(pendulo_use_pch target)
  if(NOT PENDULO_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      if(IS_ABSOLUTE "${source}")
        set(path "${source}")
      else()
        set(path "${source_dir}/${source}")
      endif()
      if(EXISTS "${path}")
        file(STRINGS "${path}" glib_includes REGEX "^#[ \t]*include[ \t]*<(gtk|gdk|glib|gio|libsecret|libayatana-appindicator)")
        if(glib_includes)
          set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endif()
  endforeach()
  # GTK's flags bring -pthread (_REENTRANT) to some targets; every user of the
  # header needs the same definitions as pn_pch.
  target_compile_options(${target} PRIVATE -pthread)
  target_precompile_headers(${target} REUSE_FROM pn_pch)
endfunction()

function(pendulo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${PENDULO_WERROR}>:-Werror>)
  target_compile_definitions(${target} PRIVATE
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
    QT_NO_CAST_FROM_ASCII)
endfunction()

# pendulo_add_library(name SOURCES ... LIBS ...): one library per area, static
# unless PENDULO_SHARED_LIBS.
function(pendulo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(PENDULO_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  pendulo_target_defaults(${name})
  pendulo_use_pch(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/3rd_party)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
