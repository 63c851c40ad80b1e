/* Build configuration of the crash-reporting client for Debian 12 (glibc 2.36,
   x86_64 / aarch64); stands in for the autoconf-generated header. */
#ifndef PENDULO_BREAKPAD_CONFIG_H
#define PENDULO_BREAKPAD_CONFIG_H

#define HAVE_A_OUT_H 1
#define HAVE_GETCONTEXT 1
#define HAVE_GETRANDOM 1
#define HAVE_SYS_RANDOM_H 1
#define HAVE_MEMFD_CREATE 1
#define HAVE_PTHREAD 1
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_MMAN_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1

#define PACKAGE "breakpad"
#define PACKAGE_NAME "breakpad"
#define PACKAGE_VERSION "0.1"
#define VERSION "0.1"

#endif
