// Linked into a copy of the program entry: reports the environment as it is
// when the application object is constructed (search paths and scaling are set
// by then) and ends the process at once.
#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

void reportEnvironment()
{
    for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR"}) {
        if (qEnvironmentVariableIsSet(name))
            std::printf("%s=%s\n", name, qgetenv(name).constData());
        else
            std::printf("%s unset\n", name);
    }
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(reportEnvironment)
