# Compiled-in resources.
#
# pendulo_add_resources(<target> NAME <unique name>
#   [QSS <file.qss> ...]                                   -> :/qss/<file name>
#   [FILES <source file> <resource path> ...]              pairs, e.g. icon.svg images/x/icon.svg
#   [RENDER <file.svg> <resource path> <width> <height> ...]  quadruples: a PNG rendered
#                                                          from our SVG at build time
#   [EXTERNAL <absolute file> <resource path> ...])        pairs: copied at build time from
#                                                          an installed package (never committed)
#
# Source paths are relative to the calling directory. Resource paths are written
# without the leading ":/". The resources are compiled into <target> (any library
# or executable of the calling directory) and reach everything that links it.
# Example, from a window's directory:
#   pendulo_add_resources(pn_ui_login NAME login_dialog
#     QSS login_dialog.qss
#     RENDER background.svg res/images/login_dialog/background_pattern.png 400 300)

function(pendulo_add_resources target)
  cmake_parse_arguments(ARG "" "NAME" "QSS;FILES;RENDER;EXTERNAL" ${ARGN})
  if(NOT ARG_NAME)
    message(FATAL_ERROR "pendulo_add_resources: NAME is required")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources_${ARG_NAME})
  set(generated "")

  foreach(qss ${ARG_QSS})
    get_filename_component(qss_name ${qss} NAME)
    list(APPEND ARG_FILES ${qss} qss/${qss_name})
  endforeach()

  set(rest ${ARG_FILES})
  while(rest)
    list(POP_FRONT rest source path)
    get_filename_component(source ${source} ABSOLUTE)
    add_custom_command(OUTPUT ${out}/${path}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}/${path}
      DEPENDS ${source} VERBATIM)
    list(APPEND generated ${out}/${path})
  endwhile()

  set(rest ${ARG_EXTERNAL})
  while(rest)
    list(POP_FRONT rest source path)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "pendulo_add_resources: ${source} is missing; run scripts/install-deps")
    endif()
    add_custom_command(OUTPUT ${out}/${path}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}/${path}
      DEPENDS ${source} VERBATIM)
    list(APPEND generated ${out}/${path})
  endwhile()

  set(rest ${ARG_RENDER})
  while(rest)
    list(POP_FRONT rest svg path width height)
    get_filename_component(svg ${svg} ABSOLUTE)
    add_custom_command(OUTPUT ${out}/${path}
      COMMAND pendulo-svg-render ${svg} ${out}/${path} ${width} ${height}
      DEPENDS pendulo-svg-render ${svg}
      COMMENT "Rendering ${path}" VERBATIM)
    list(APPEND generated ${out}/${path})
  endwhile()

  qt_add_resources(${target} ${ARG_NAME} PREFIX "/" BASE ${out} FILES ${generated})
endfunction()

# pendulo_add_generated_resources(<target> NAME <name> COMMAND <cmd...> DEPENDS <files...>
#   OUTPUTS <resource path> ...): files written by a committed generator into the
# directory given to it as its last argument.
function(pendulo_add_generated_resources target)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND;DEPENDS;OUTPUTS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources_${ARG_NAME})
  set(generated "")
  foreach(path ${ARG_OUTPUTS})
    list(APPEND generated ${out}/${path})
  endforeach()
  add_custom_command(OUTPUT ${generated}
    COMMAND ${ARG_COMMAND} ${out}
    DEPENDS ${ARG_DEPENDS} COMMENT "Generating ${ARG_NAME}" VERBATIM)
  qt_add_resources(${target} ${ARG_NAME} PREFIX "/" BASE ${out} FILES ${generated})
endfunction()
