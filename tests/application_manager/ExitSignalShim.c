/* Preloaded into the program by the shut-down tests: at the very end of its
 * exit, after the program's own exit handlers and static destructors, raises
 * the signals listed in PN_TEST_SIGNALS_AT_EXIT (numbers separated by commas)
 * one by one, as signals that come while a process ends, and says after each
 * that the process went on. The variable is removed at the start, so that
 * the programs the process starts raise nothing. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char s_signals[64];

static void raiseAtExit(void)
{
    char* next = s_signals;
    while (*next) {
        char* end = NULL;
        const long number = strtol(next, &end, 10);
        if (end == next)
            return;
        raise((int)number);
        fprintf(stderr, "Signal %ld raised at the end of the exit, the process went on\n", number);
        next = *end == ',' ? end + 1 : end;
    }
}

__attribute__((constructor)) static void registerFirst(void)
{
    const char* list = getenv("PN_TEST_SIGNALS_AT_EXIT");
    if (!list || strlen(list) >= sizeof s_signals)
        return;
    strcpy(s_signals, list);
    unsetenv("PN_TEST_SIGNALS_AT_EXIT");
    /* Registered before any of the program's: runs after all of them. */
    atexit(raiseAtExit);
}
