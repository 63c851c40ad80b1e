# Common compile settings for our own targets.
function(pendulo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
    QT_NO_CAST_FROM_ASCII)
endfunction()

# pendulo_add_library(name SOURCES ... LIBS ...): one static library per area.
function(pendulo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  pendulo_target_defaults(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/3rd_party)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
