#pragma once
// For benchmarks run by hand or by scripts/bench: the program runs itself
// again through run-isolated.sh, in a private HOME on a private session bus
// with an unlocked Secret Service, as the tests with a keyring do.
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace PN::Test {

// Returns true once running isolated; otherwise replaces the process with the
// isolated run and returns false only when that could not start.
inline bool rerunIsolatedWithKeyring(const char* wrapper, int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("PN_TEST_PRIVATE_ROOT"))
        return true;
    std::vector<char*> arguments{const_cast<char*>(wrapper), const_cast<char*>("--keyring"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(wrapper, arguments.data());
    std::perror(wrapper);
    return false;
}

} // namespace PN::Test
