/* Preloaded into the program by the local-file tests: stands in for a full
 * disk under one directory (PN_TEST_FULL_DISK_DIR). Creating a new file or
 * directory there fails with ENOSPC, as it does on a file system with no free
 * block; files that exist open as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Compares text only, without resolving links or relative paths, so the program has to name its
   files by the same absolute prefix. With the variable unset or empty nothing is refused. */
static int isUnderFullDisk(const char* path)
{
    const char* full = getenv("PN_TEST_FULL_DISK_DIR");
    if (!full || !*full || !path)
        return 0;
    const size_t length = strlen(full);
    /* The character after the prefix must end a path component: with "/tmp/full", "/tmp/full/a"
       and "/tmp/full" match but "/tmp/fullest" does not. The variable therefore takes no trailing
       slash. */
    return strncmp(path, full, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

/* A new file would take a block: refused, also an unnamed one (O_TMPFILE). */
static int refusesCreation(const char* path, int flags)
{
    struct stat status;
    if (!isUnderFullDisk(path))
        return 0;
    /* O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; otherwise opening a
       directory to list it would be refused. It needs its own test because its path is an existing
       directory, which stat() finds. */
    return (flags & O_TMPFILE) == O_TMPFILE || ((flags & O_CREAT) && stat(path, &status) != 0);
}

/* Reads the mode as int, the type in which variadic arguments of that size or smaller arrive. The
   caller keeps ownership of the list and ends it. */
static mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

/* Defines a function under the C library's own name, which a preloaded library puts in front.
   RTLD_NEXT finds the real one behind it; calling the name directly would recurse. The refusal
   comes first, so no file is left behind. */
#define OPEN_WRAPPER(name)                                                           \
    int name(const char* path, int flags, ...)                                       \
    {                                                                                \
        va_list arguments;                                                           \
        va_start(arguments, flags);                                                  \
        const mode_t mode = modeArgument(flags, arguments);                         \
        va_end(arguments);                                                           \
        if (refusesCreation(path, flags)) {                                          \
            errno = ENOSPC;                                                          \
            return -1;                                                               \
        }                                                                            \
        int (*next)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        return next(path, flags, mode);                                              \
    }

/* Programs built with large-file support may call the 64 names, so each needs a wrapper. The
   openat pair passes a path relative to a real directory descriptor straight on. */
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

#define OPENAT_WRAPPER(name)                                                         \
    int name(int directory, const char* path, int flags, ...)                        \
    {                                                                                \
        va_list arguments;                                                           \
        va_start(arguments, flags);                                                  \
        const mode_t mode = modeArgument(flags, arguments);                         \
        va_end(arguments);                                                           \
        if ((directory == AT_FDCWD || path[0] == '/') && refusesCreation(path, flags)) { \
            errno = ENOSPC;                                                          \
            return -1;                                                               \
        }                                                                            \
        int (*next)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        return next(directory, path, flags, mode);                                   \
    }

OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

int mkdir(const char* path, mode_t mode)
{
    struct stat status;
    /* An existing path goes on to the real mkdir, so the caller still sees EEXIST rather than a
       full disk. */
    if (isUnderFullDisk(path) && stat(path, &status) != 0) {
        /* Set after stat(), whose failure has just left its own error in errno. */
        errno = ENOSPC;
        return -1;
    }
    int (*next)(const char*, mode_t) = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
    return next(path, mode);
}
