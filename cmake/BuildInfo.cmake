# Build texts shown by --version; filled in at configure time. scripts/test
# configures on every run, so none of them may change while the checkout does
# not: the time is the sources' (SOURCE_DATE_EPOCH, else the last commit's), and
# configure_file rewrites a header only when its text changes. An unchanged tree
# is then not built again.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT source_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970-01-01 UTC: '${source_epoch}'")
  endif()
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE source_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT source_epoch MATCHES "^[0-9]+$")
    # Not a git checkout: the time this build directory was first configured.
    if(NOT PENDULO_FIRST_CONFIGURE_EPOCH)
      string(TIMESTAMP now "%s" UTC)
      set(PENDULO_FIRST_CONFIGURE_EPOCH "${now}" CACHE INTERNAL "Build timestamp outside a git checkout")
    endif()
    set(source_epoch "${PENDULO_FIRST_CONFIGURE_EPOCH}")
  endif()
  # string(TIMESTAMP) gives the time that SOURCE_DATE_EPOCH holds.
  set(ENV{SOURCE_DATE_EPOCH} "${source_epoch}")
  set(unset_source_date_epoch TRUE)
endif()
string(TIMESTAMP PENDULO_BUILD_TIMESTAMP "%a %b %d %H:%M:%S UTC %Y" UTC)
if(unset_source_date_epoch)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
execute_process(COMMAND git rev-parse --abbrev-ref HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE PENDULO_GIT_BRANCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT PENDULO_GIT_BRANCH)
  set(PENDULO_GIT_BRANCH "unknown")
endif()
if(DEFINED ENV{USER} AND NOT "$ENV{USER}" STREQUAL "")
  set(PENDULO_BUILD_USER "$ENV{USER}")
else()
  execute_process(COMMAND id -un OUTPUT_VARIABLE PENDULO_BUILD_USER
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(PENDULO_VERSION_STRING "${PROJECT_VERSION}")

# Values the client needs but that are never committed: empty or ".example"
# defaults, set per build (or overridden by the environment where the program
# reads a variable).
set(PENDULO_API_SERVER_URL "https://api.pendulo.example/" CACHE STRING "Built-in API base URL")
set(PENDULO_WEBSOCKETS_URL "wss://push.pendulo.example/" CACHE STRING "Built-in push channel URL")
set(PENDULO_BREAKPAD_URL "https://crash.pendulo.example/api/1/minidump/?sentry_key=00000000000000000000000000000000" CACHE STRING "Crash-report upload URL")
set(PENDULO_SEGMENT_AUTH_KEY "" CACHE STRING "Analytics write key")
set(PENDULO_PROXY_PASSWORD_SCRAMBLE_KEY "ABC1234" CACHE STRING "Scramble key of proxy passwords in older settings files")
set(PENDULO_TOKEN_SCRAMBLE_KEY "0123456789abcdef0123" CACHE STRING "Scramble key of tokens in older user records")
set(PENDULO_STORAGE_SCRAMBLE_KEY "ABCDEFGH" CACHE STRING "Scramble key of object-storage credentials")
set(PENDULO_S3_DOMAIN "storage.pendulo.example" CACHE STRING "Object-storage domain")
set(PENDULO_S3_SNAPSHOT_BUCKET "" CACHE STRING "Object-storage bucket for snapshots")
set(PENDULO_S3_LOG_BUCKET "" CACHE STRING "Object-storage bucket for logs")
set(PENDULO_S3_ACCESS_KEY "" CACHE STRING "Object-storage access key (scrambled)")
set(PENDULO_S3_SECRET_KEY "" CACHE STRING "Object-storage secret key (scrambled)")

configure_file(${PROJECT_SOURCE_DIR}/cmake/build_config.h.in
  ${PROJECT_BINARY_DIR}/generated/build_config.h @ONLY)
# The texts that change with the checkout, apart: see src/core/common/BuildInformation.h.
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_info.h.in
  ${PROJECT_BINARY_DIR}/generated/build_info.h @ONLY)

# Web addresses the interface opens in the browser: HTTPS, without a trailing slash
# (the interface appends its paths).
set(PENDULO_WEB_APP_URL "https://app.example.com" CACHE STRING "Base URL of the web app")
set(PENDULO_WEBSITE_URL "https://www.example.com" CACHE STRING "The product website")
foreach(url_var PENDULO_WEB_APP_URL PENDULO_WEBSITE_URL)
  if(NOT ${url_var} MATCHES "^https://[^/ ]+(/[^ ]*[^/ ])?$")
    message(FATAL_ERROR "${url_var} must be an https:// URL without a trailing slash: '${${url_var}}'")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/ui_config.h.in
  ${PROJECT_BINARY_DIR}/generated/ui_config.h @ONLY)
