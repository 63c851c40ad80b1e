#include "application_manager/StartRefusal.h"

#include "application_manager/CCheckedDisplayConnection.h"
#include "application_manager/CTerminationSignalHandler.h"
#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/logging/Log.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstring>

// Last: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>

namespace PN::Startup {

namespace {

constexpr int kExitCode = 1;

bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The value of the last of Qt's own arguments "-name value" (also "--name"),
// as Qt reads them; null when none is given.
QByteArray qtArgument(int argc, char** argv, const char* name)
{
    QByteArray value;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--", 2) == 0)
            ++argument;
        if (argument[0] == '-' && std::strcmp(argument + 1, name) == 0)
            value = argv[++i];
    }
    return value;
}

// Qt's choice of platform: the -platform argument, else QT_QPA_PLATFORM,
// else X unless a Wayland session may make it prefer Wayland.
bool platformIsX(int argc, char** argv)
{
    QByteArray platform = qtArgument(argc, argv, "platform");
    if (platform.isNull())
        platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland";
    // Options follow the name after a colon ("xcb:option").
    return platform.split(':').constFirst() == "xcb";
}

} // namespace

int refuseStartWithoutBox(const QString& text, const QString& logFile)
{
    try {
        Util::createDirectory(QFileInfo(logFile).absolutePath());
        setLogFile(logFile);
    } catch (const Exceptions::CCreateDirectoryException& error) {
        logWarning(QStringLiteral("No log file for this refusal: %1").arg(QString::fromUtf8(error.what())));
    }
    logError(text);
    return kExitCode;
}

int refuseStart(const QString& text, const QString& logFile, int& argc, char** argv)
{
    refuseStartWithoutBox(text, logFile);
    if (!displayNamed())
        return kExitCode;
    CCheckedDisplayConnection checkedDisplay;
    if (const QString unreachable = unreachableDisplay(argc, argv, checkedDisplay); !unreachable.isEmpty()) {
        logError(QStringLiteral("No message box: %1").arg(unreachable));
        return kExitCode;
    }

    QApplication application(argc, argv);
    checkedDisplay.close();
    // Shown to nobody on these platforms, and nobody could close it.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return kExitCode;
    // Nobody may be there to close the box: a termination signal ends it.
    CTerminationSignalHandler terminationSignals;
    CTerminationSignalHandler::exitAtOnceOnSignal(kExitCode);
    QMessageBox::critical(nullptr, QStringLiteral("Pendulo"), text);
    return kExitCode;
}

QString unreachableDisplay(int argc, char** argv, CCheckedDisplayConnection& connection)
{
    if (!platformIsX(argc, argv))
        return QString();
    // The name Qt's X plug-in opens: -display, else DISPLAY.
    QByteArray name = qtArgument(argc, argv, "display");
    if (name.isNull())
        name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("no X display is named (DISPLAY is not set)");
    // Before any other Xlib call of the process, as Xlib asks.
    XInitThreads();
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return QStringLiteral("the X display '%1' cannot be reached").arg(QString::fromLocal8Bit(name));
    connection.hold(display);
    return QString();
}

} // namespace PN::Startup
