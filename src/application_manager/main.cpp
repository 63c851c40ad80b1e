// The program entry: prepares the process, reads the command line, creates
// the application object and runs the event loop. Each step is numbered in
// the order it must run; later steps rely on earlier ones.
#include "application_manager/CApplication.h"
#include "application_manager/CApplicationManager.h"
#include "application_manager/CCheckedDisplayConnection.h"
#include "application_manager/CErrorHandler.h"
#include "application_manager/CTerminationSignalHandler.h"
#include "application_manager/StartRefusal.h"
#include "application_manager/StartupReport.h"
#include "application_manager/TestHooks.h"
#include "core/common/BuildInformation.h"
#include "core/common/CCommandLineParser.h"
#include "core/common/DeveloperEnvironment.h"
#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/common/PrivateFiles.h"
#include "core/common/SearchPaths.h"
#include "core/logging/Log.h"
#include "core/logging/SystemProbes.h"
#include "core/logging/crash_reporting/CAbstractCrashReporter.h"
#include "core/logging/crash_reporting/CrashReporterFactory.h"
#include "core/logging/crash_reporting/InstallationId.h"
#include "core/logging/log_files/LogFiles.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/SettingBounds.h"
#include "ui/windows/helpers/win_util/ProgramPalette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFileInfo>
#include <QFont>

#include <malloc.h>
#include <cstdio>
#include <memory>

namespace {

// Qt's scale factor as the program accepts it: finite, from 0.5 to 4. Other
// values break every later start once they are in the settings file.
bool isAcceptedScaleFactor(double factor)
{
    return factor > 0 && PN::Core::Settings::isAllowedValue(PN::Core::Settings::ScalingFactor, factor);
}

// Before the application object exists: an explicit Qt scaling variable wins
// and is recorded in the settings; otherwise the setting decides. Warnings are
// also returned for the log file, which is not open yet.
void applyScreenScaling(CAbstractSettingList& settings, QStringList& warnings)
{
    const auto warn = [&warnings](const QString& text) {
        logWarning(text);
        warnings.append(text);
    };
    CSetting* scaling = settings.setting(PN::Core::Settings::ScalingFactor);
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") || qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR")) {
        const QString text = QString::fromUtf8(qgetenv("QT_SCALE_FACTOR")).trimmed();
        if (text.isEmpty()) {
            scaling->setValue(0.0, false);
            return;
        }
        bool ok = false;
        const double factor = text.toDouble(&ok);
        if (ok && isAcceptedScaleFactor(factor))
            scaling->setValue(factor, false);
        else
            warn(QStringLiteral("Ignoring QT_SCALE_FACTOR '%1': the scale factor must be a number from 0.5 to 4")
                     .arg(text));
        return;
    }
    // The setting list read it within its bounds: -1, 0 or a factor.
    const double factor = scaling->value().toDouble();
    if (factor == 0)
        qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    else if (factor != -1)
        qputenv("QT_SCALE_FACTOR", QString::number(factor, 'g', 6).toLocal8Bit());
}

// Files and directories left by earlier versions may be open to others.
// Directories are tightened only where they are the program's own.
void restrictExistingFiles(const QString& settingsFile, const QString& logFile)
{
    const QString minidumps = Util::defaultMinidumpDirectory();
    const QString localStorage = Util::defaultLocalStorageDirectory();
    QStringList directories{minidumps, localStorage};
    for (const QString& file : {settingsFile, logFile}) {
        const QString directory = QFileInfo(file).absolutePath();
        if (QFileInfo(directory).fileName() == QLatin1String("Pendulo") && !directories.contains(directory))
            directories.append(directory);
    }
    Util::restrictToOwner(directories, {settingsFile, logFile, previousLogFilePath(logFile)});
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();

    // 0. Everything the program writes (settings, log, database, minidumps)
    //    is the user's alone.
    Util::makeNewFilesPrivate();
    // Large buffers (screenshots, their encodings, decoded pictures) are
    // mapped on their own and go back to the system when freed. glibc would
    // otherwise raise its threshold after the first such buffer and keep the
    // freed memory in the heap of the thread that used it, all day long.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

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
    if (!commandLineParser.errorMessage().isEmpty()) {
        // Said at once and plainly: a rejected option leaves every option off
        // (a server endpoint given with it included). Qt's text is a sentence.
        QString reason = commandLineParser.errorMessage();
        if (!reason.endsWith(QLatin1Char('.')))
            reason += QLatin1Char('.');
        std::fprintf(stderr, "pendulo: %s All command-line options are ignored (see pendulo --help).\n",
                     reason.toLocal8Bit().constData());
    }

    // 5b. Help and version are read-only answers, given before anything else:
    //     no display is needed, a running instance is not disturbed, and the
    //     settings file is neither read nor written. Help wins.
    if (options.showHelp || options.showVersion) {
        // The usage line names the program as it was called.
        const QCoreApplication console(argc, argv);
        const QString text = options.showHelp ? commandLineParser.helpText() : Util::versionInformationText();
        std::puts(text.toUtf8().constData());
        return 0;
    }

    // 6. Settings. reset-settings does not change which file is used. Only a
    //    regular file (or none yet) will do: a FIFO would block the start for
    //    ever, and a directory must not be replaced.
    const QString settingsFilePath =
        options.settingsFile.isEmpty() ? Util::defaultSettingsFilePath() : options.settingsFile;
    const QString logFile = options.logFile.isEmpty() ? Util::defaultLogFilePath() : options.logFile;
    if (const QString kind = Util::nonRegularFileKind(settingsFilePath); !kind.isEmpty()) {
        return PN::Startup::refuseStart(
            QStringLiteral("Pendulo cannot start: the settings file '%1' is %2, not a regular file. It is left "
                           "as it is: move it away, or give the path of a regular file with --settings-file.")
                .arg(settingsFilePath, kind),
            logFile, argc, argv);
    }
    // 6b. Qt's X plug-in aborts the process on a display it cannot open: said
    //     in one line instead, before the settings file is read or written.
    //     The check's connection stays open until Qt's is made (8).
    PN::Startup::CCheckedDisplayConnection checkedDisplay;
    if (const QString unreachable = PN::Startup::unreachableDisplay(argc, argv, checkedDisplay); !unreachable.isEmpty())
        return PN::Startup::refuseStartWithoutBox(QStringLiteral("Pendulo cannot start: %1").arg(unreachable), logFile);
    auto settingList = std::make_unique<CSettingList>(settingsFilePath);

    // 7. Screen scaling, before the application object exists. Warnings until
    //    here reach only the console; they are repeated once the log is open.
    QStringList startupWarnings = settingList->loadWarnings();
    applyScreenScaling(*settingList, startupWarnings);

    // 7b. GTK draws only the tray menu, which needs no OpenGL, but GDK would
    //     probe GLX when it opens the display and map the OpenGL driver (with
    //     Mesa's software renderer and LLVM, tens of megabytes). A platform
    //     theme (GNOME's) starts GTK inside the application object's
    //     constructor, so the switch is set before it; GDK reads it only at its
    //     start, and it is taken away again so that no program started from
    //     here (the browser) inherits it. A value the user set stays.
    const bool ownGdkGlSetting = !qEnvironmentVariableIsSet("GDK_GL");
    if (ownGdkGlSetting)
        qputenv("GDK_GL", "disable");

    // 8. Application object.
    CApplication application(QStringLiteral("PENDULO_SINGLE_INSTANCE_APP_ID"), argc, argv);
    checkedDisplay.close();
    if (ownGdkGlSetting)
        qunsetenv("GDK_GL");

    // 9. Palette: the program's own and complete (black text on the light
    //    backgrounds the windows are drawn for), not the desktop's, also
    //    after the desktop sets its colour scheme's palette while we run.
    PN::Ui::installProgramPalette();

    // 10. Single instance: hand over to a running instance and end (0: taken, 1: not).
    try {
        application.exitIfAlreadyRunning();
    } catch (const PN::Exceptions::CExitApplicationException& exit) {
        settingList->setSaveOnRelease(false);
        return exit.exitCode;
    }
    // The start-up report's memory probe runs a command while the start goes
    // on; a second start, which ended above, runs none.
    PN::Startup::startMemoryProbe();

    // 11. Font and identity; the tray keeps the program alive without windows.
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // 12. Crash reporter: armed before anything else of substance, so that a
    //     crash during the start-up is reported too (without user or id yet).
    std::shared_ptr<CAbstractCrashReporter> crashReporter = PN::CrashReporting::createCrashReporter();
    crashReporter->init(PN::CrashReporting::crashReportUploadUrl());

    // 14. Log file (the previous one rotated first) and the start-up report.
    rotateLogFile(logFile);
    setLogFile(logFile);
    enableVerboseConsoleLog();
    installLogMessageHandler();
    logInfo("Log started");
    PN::Startup::writeStartupReport({logFile, previousLogFilePath(logFile), settingsFilePath,
                                     commandLineParser.errorMessage(), crashReporter->uploadUrl()});
    PN::Startup::connectScreenHandlers(&application);
    for (const QString& warning : std::as_const(startupWarnings))
        logWarning(warning);
    restrictExistingFiles(settingsFilePath, logFile);
    // A crash report carries an archive of this log; reports that earlier runs
    // could not send go out now, in the background.
    crashReporter->setLogFilePath(logFile);
    crashReporter->uploadPendingReports();

    // Secrets are read only once the application object exists and this is the
    // only instance; a value moved out of an older settings file is logged.
    settingList->loadSecrets();

    // SIGTERM, SIGINT and SIGHUP quit through the event loop, so the
    // shut-down runs; from here until the process ends none of them ends it
    // by its default action.
    CTerminationSignalHandler terminationSignalHandler;

    PN::Startup::logFirstWindowShown(sinceMain);

    // Error handler and composition root; the manager takes the settings.
    std::shared_ptr<CErrorHandler> errorHandler = std::make_shared<CErrorHandler>();
    std::shared_ptr<CApplicationManager> applicationManager =
        std::make_shared<CApplicationManager>(CApplicationManager::Deps(errorHandler));
    errorHandler->setApplicationManager(applicationManager);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, applicationManager.get(),
                     &CApplicationManager::onAboutToQuit);
    const auto releaseServices = [&] {
        applicationManager.reset();
        errorHandler.reset();
        crashReporter.reset();
    };
    try {
        applicationManager->init(options, settingList.release());
    } catch (const PN::Exceptions::CExitApplicationException& exit) {
        // The manager stops its database thread when it is released.
        releaseServices();
        return exit.exitCode;
    }

    // Crash reports carry the installation id from here on.
    crashReporter->setInstallationId(Util::installationId());
    applicationManager->setCrashReporterUser(crashReporter);
    applicationManager->tryToCheckForNewVersions();

    QTimer::singleShot(0, &application, [&sinceMain] {
        logInfo(QStringLiteral("Event loop running, %1 ms after the program start").arg(sinceMain.elapsed()));
        PN::Testing::runTestHooks();
    });

    // 15. Event loop.
    const int exitCode = application.exec();
    // The settings (owned by the manager) are written while the application
    // object still exists.
    releaseServices();
    return exitCode;
}
