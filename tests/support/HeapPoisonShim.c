/* Preloaded into the program by the crash tests: stands in for a corrupted
 * heap. pn_test_corrupt_heap() does what the C library does when it finds its
 * heap corrupt (a message, then abort() with the allocator's lock held): from
 * then on every allocation or release in the process blocks for ever, as it
 * would on that lock. A crash handler that allocates therefore hangs. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* pointer);

static volatile sig_atomic_t g_poisoned = 0;

static void blockIfPoisoned(void)
{
    while (g_poisoned)
        pause();
}

void* malloc(size_t size)
{
    blockIfPoisoned();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    blockIfPoisoned();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    blockIfPoisoned();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size)
{
    blockIfPoisoned();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    blockIfPoisoned();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    blockIfPoisoned();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return 12; /* ENOMEM */
    *result = pointer;
    return 0;
}

void free(void* pointer)
{
    blockIfPoisoned();
    __libc_free(pointer);
}

void pn_test_corrupt_heap(void)
{
    static const char message[] = "malloc(): corrupted top size\n";
    g_poisoned = 1;
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    abort();
}
