# Build texts shown by --version; filled in at configure time.
string(TIMESTAMP PENDULO_BUILD_TIMESTAMP "%a %b %d %H:%M:%S UTC %Y" UTC)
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
