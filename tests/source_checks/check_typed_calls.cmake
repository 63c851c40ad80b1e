# Fails when a source file calls by name what the compiler cannot check:
# string-named QMetaObject::invokeMethod, SIGNAL()/SLOT(), sender(), meta-object
# look-ups by signature, connectIfPresent. Run with
#   cmake -DSOURCE_DIR=<dir> [-DEXPECTED_FINDINGS=<n>] -P check_typed_calls.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(NOT DEFINED EXPECTED_FINDINGS)
  set(EXPECTED_FINDINGS 0)
endif()

# Each pattern matches one call; whitespace may include line breaks.
set(ws "[ \t\r\n]*")
set(patterns
  "invokeMethod${ws}\\([^,`()]*(\\([^()]*\\))?[^,`()]*,${ws}\"[^\"]*\""
  "[^A-Za-z0-9_]SIGNAL${ws}\\("
  "[^A-Za-z0-9_]SLOT${ws}\\("
  "[^A-Za-z0-9_.>]sender${ws}\\(${ws}\\)"
  "indexOf(Signal|Slot|Method)${ws}\\("
  "connectIfPresent")

file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(findings 0)
foreach(file IN LISTS files)
  file(READ "${file}" text)
  # Semicolons would split the text into a list; calls end at the stand-in.
  string(REPLACE ";" "`" text "${text}")
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
  foreach(pattern IN LISTS patterns)
    set(rest "${text}")
    set(offset 0)
    while(TRUE)
      string(REGEX MATCH "${pattern}" match "${rest}")
      if(match STREQUAL "")
        break()
      endif()
      # The first occurrence of the matched text is where the pattern matched.
      string(FIND "${rest}" "${match}" at)
      string(LENGTH "${match}" length)
      math(EXPR end "${at} + ${length}")
      math(EXPR position "${offset} + ${at}")
      string(SUBSTRING "${rest}" ${end} -1 rest)
      math(EXPR offset "${offset} + ${end}")
      string(SUBSTRING "${text}" 0 ${position} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks line)
      math(EXPR line "${line} + 1")
      string(REGEX REPLACE "[\r\n]+[ \t]*" " " shown "${match}")
      message(STATUS "${name}:${line}: a call by name: ${shown}")
      math(EXPR findings "${findings} + 1")
    endwhile()
  endforeach()
endforeach()

if(NOT findings EQUAL EXPECTED_FINDINGS)
  message(FATAL_ERROR "${findings} calls by name found in ${SOURCE_DIR}, expected ${EXPECTED_FINDINGS}: "
                      "use typed connects, functors and captured pointers")
endif()
message(STATUS "${findings} calls by name in ${SOURCE_DIR}, as expected")
