// The program entry: prepares the process, reads the command line, creates
// the application object and runs the event loop. Each step is numbered in
// the order it must run; later steps rely on earlier ones.
#include "core/common/CCommandLineParser.h"
#include "core/common/DeveloperEnvironment.h"
#include "core/common/SearchPaths.h"
#include "core/common/Version.h"
#include "core/logging/SystemProbes.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // 1. Executable directory (argv[0] when /proc/self/exe is unreadable).
    const QString executableDirectory = PN::System::executableDirectory(argc > 0 ? argv[0] : nullptr);

    // 2. Library and plug-in search paths, before anything loads a plug-in.
    const QByteArray searchPath = Util::librarySearchPath(executableDirectory);
    Util::prependToSearchPath("LD_LIBRARY_PATH", searchPath);
    Util::prependToSearchPath("QT_PLUGIN_PATH", searchPath);

    // 4. Developer switches; the default settings path depends on test mode.
    Util::readDeveloperEnvironment();

    // 5. Command line. A parse error leaves every option off; the error text
    //    is reported once logging runs.
    CCommandLineParser commandLineParser;
    commandLineParser.parse(argc, argv);
    const PN::SCommandLineOptions options = commandLineParser.options();

    // 8. Application object.
    QApplication application(argc, argv);

    // 11. Identity; the tray keeps the program alive without windows.
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // 13. Help and version, before any log file is opened. Help wins.
    if (options.showHelp) {
        std::puts(commandLineParser.helpText().toUtf8().constData());
        return 0;
    }
    if (options.showVersion) {
        std::puts(Util::versionInformationText().toUtf8().constData());
        return 0;
    }

    // 15. Event loop.
    return application.exec();
}
