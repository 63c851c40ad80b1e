#include "application_manager/StartRefusal.h"

#include "application_manager/CTerminationSignalHandler.h"
#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/logging/Log.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace PN::Startup {

namespace {

bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int refuseStart(const QString& text, const QString& logFile, int& argc, char** argv)
{
    constexpr int kExitCode = 1;
    try {
        Util::createDirectory(QFileInfo(logFile).absolutePath());
        setLogFile(logFile);
    } catch (const Exceptions::CCreateDirectoryException& error) {
        logWarning(QStringLiteral("No log file for this refusal: %1").arg(QString::fromUtf8(error.what())));
    }
    logError(text);
    if (!displayNamed())
        return kExitCode;

    QApplication application(argc, argv);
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

} // namespace PN::Startup
