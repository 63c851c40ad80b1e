#include "application_manager/StartupReport.h"

#include "application_manager/UrlForLog.h"
#include "core/common/Helpers.h"
#include "core/common/Locations.h"
#include "core/common/Version.h"
#include "core/logging/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThreadPool>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace PN::Startup {

namespace {

const char* const kReportedVariables[] = {
    "PN_DISABLE_BREAKPAD",     "PN_DISABLE_SENDING_SETTINGS", "PN_DISABLE_SOFTWARE_UPDATER",
    "PN_API_SERVER_URL",       "PN_BREAKPAD_URL",             "PN_SPARKLE_APPCAST_URL",
    "PN_SEGMENT_AUTH_KEY",     "QT_AUTO_SCREEN_SCALE_FACTOR", "PN_WAIT_UNTIL_PENDULO_DIES_HARD",
    "PN_SQLITE_DB_PATH",
};

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// Keys are masked; URLs lose any user name and password they carry.
QString loggedValue(const QString& name, const QString& value)
{
    if (name == QLatin1String("PN_SEGMENT_AUTH_KEY"))
        return QStringLiteral("********");
    if (name == QLatin1String("PN_BREAKPAD_URL"))
        return Util::crashReportUrlForLog(value);
    if (name.endsWith(QLatin1String("_URL")))
        return Util::urlWithoutCredentials(value);
    return value;
}

void logEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QVariantList parts{QStringLiteral("Environment variables:")};
    for (const char* variable : kReportedVariables) {
        const QString name = QString::fromLatin1(variable);
        const QString value = environment.value(name);
        if (!value.isEmpty())
            parts << QStringLiteral("%1: %2").arg(name, loggedValue(name, value));
    }
    if (parts.size() > 1)
        logMessage(LogLevel::Info, parts);
}

struct SMemoryFigures
{
    quint64 total = 0;
    quint64 free = 0;
};

SMemoryFigures readMemoryFigures()
{
    SMemoryFigures figures;
    Util::memoryInfo(figures.total, figures.free);
    return figures;
}

QFuture<SMemoryFigures>& memoryProbe()
{
    static QFuture<SMemoryFigures> probe;
    return probe;
}

void logMemory()
{
    // Taken once: a later report (none today) would run the probe again.
    const QFuture<SMemoryFigures> probe = std::exchange(memoryProbe(), {});
    const auto [total, free] = probe.isValid() ? probe.result() : readMemoryFigures();
    logInfo(QStringLiteral("Available memory: %1 bytes (%2), total memory: %3 bytes (%4)")
                .arg(free)
                .arg(Util::formatByteSize(free))
                .arg(total)
                .arg(Util::formatByteSize(total)));
}

void logPrimaryDisk()
{
    const QStorageInfo root = QStorageInfo::root();
    logMessage(LogLevel::Info, {QStringLiteral("Primary disk report:"), QStringLiteral("Name: %1").arg(root.name()),
                   QStringLiteral("Path: %1").arg(root.rootPath()),
                   QStringLiteral("Is read-only: %1").arg(yesNo(root.isReadOnly())),
                   QStringLiteral("File system type: %1").arg(QString::fromUtf8(root.fileSystemType())),
                   QStringLiteral("Size: %1").arg(Util::formatByteSize(quint64(root.bytesTotal()))),
                   QStringLiteral("Available size: %1").arg(Util::formatByteSize(quint64(root.bytesAvailable()))),
                   QStringLiteral("Total free space: %1").arg(Util::formatByteSize(quint64(root.bytesFree())))});
}

// Watches the application's events until a window is exposed, then goes.
class CFirstExposureWatcher : public QObject
{
public:
    explicit CFirstExposureWatcher(const QElapsedTimer& sinceMain)
        : QObject(QCoreApplication::instance())
        , m_sinceMain(sinceMain)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !m_done) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                m_done = true;
                logInfo(QStringLiteral("First window shown, %1 ms after the program start").arg(m_sinceMain.elapsed()));
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }

private:
    QElapsedTimer m_sinceMain;
    bool m_done = false;
};

} // namespace

void logFirstWindowShown(const QElapsedTimer& sinceMain)
{
    if (QCoreApplication::instance())
        new CFirstExposureWatcher(sinceMain);
}

void startMemoryProbe()
{
    memoryProbe() = QtConcurrent::run(&readMemoryFigures);
}

void writeStartupReport(const SStartupReportInput& input)
{
    logInfo(QStringLiteral("%1 %2 (build %3) [production]")
                .arg(QStringLiteral("Pendulo"), Util::shortVersion())
                .arg(Util::buildNumber()));
    logInfo(QStringLiteral("Qt version: %1").arg(QString::fromLatin1(qVersion())));
    logInfo(QStringLiteral("OS: %1 %2 (%3 %4)")
                .arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(), QSysInfo::kernelType(),
                     QSysInfo::kernelVersion()));
    logInfo(QStringLiteral("Application executable: %1").arg(QCoreApplication::applicationFilePath()));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        // An endpoint given on the command line may carry credentials.
        QStringList shown;
        for (const QString& argument : arguments.mid(1))
            shown.append(Util::urlWithoutCredentials(argument));
        logInfo(QStringLiteral("Command-line arguments: %1").arg(shown.join(QLatin1Char(' '))));
        if (!input.commandLineError.isEmpty())
            logWarning(QStringLiteral("Error parsing command-line arguments. The reason: %1").arg(input.commandLineError));
    }

    logScreens();
    logMemory();
    logPrimaryDisk();
    logEnvironment();

    logInfo(QStringLiteral("Log file: %1").arg(input.logFile));
    logInfo(QStringLiteral("Previous log file: %1").arg(input.previousLogFile));
    logInfo(QStringLiteral("Settings file: %1").arg(input.settingsFile));
    logInfo(QStringLiteral("Minidump directory: %1").arg(Util::defaultMinidumpDirectory()));
    logInfo(QStringLiteral("Local storage directory: %1").arg(Util::defaultLocalStorageDirectory()));
    logInfo(QStringLiteral("Breakpad processor URL: %1").arg(Util::crashReportUrlForLog(input.crashReportUploadUrl)));

    // The browser probes run two commands, one of them a shell script that
    // takes a good part of the start-up: the first window does not wait for
    // them. The logger is shared by all threads.
    QThreadPool::globalInstance()->start([] {
        logMessage(LogLevel::Info, QVariantList{QStringLiteral("Default browser info:")} + Util::defaultBrowserInfo());
    });
}

void logScreens()
{
    const std::vector<Util::SScreenInfo> screens = Util::screensInfo();
    QVariantList parts{QStringLiteral("Number of screens: %1, virtual desktop: %2, primary screen present: %3")
                           .arg(screens.size())
                           .arg(yesNo(!screens.empty() && Util::hasMultipleScreens()))
                           .arg(yesNo(QGuiApplication::primaryScreen() != nullptr))};
    for (const Util::SScreenInfo& screen : screens) {
        parts << QStringLiteral("Screen %1: %2, (%3,%4), %5x%6@%7, DPI: %8, DPR: %9")
                     .arg(screen.number)
                     .arg(screen.name)
                     .arg(screen.x)
                     .arg(screen.y)
                     .arg(screen.width)
                     .arg(screen.height)
                     .arg(screen.depth)
                     .arg(screen.physicalDotsPerInch, 0, 'g', QLocale::FloatingPointShortest)
                     .arg(screen.devicePixelRatio, 0, 'g', QLocale::FloatingPointShortest);
    }
    logMessage(LogLevel::Info, parts);
}

void connectScreenHandlers(QObject* context)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    QObject::connect(application, &QGuiApplication::screenAdded, context, [](QScreen* screen) {
        logInfo(QStringLiteral("Screen %1 added").arg(screen->name()));
        logScreens();
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, context, [](QScreen* screen) {
        logInfo(QStringLiteral("Screen %1 removed").arg(screen->name()));
        logScreens();
    });
}

} // namespace PN::Startup
