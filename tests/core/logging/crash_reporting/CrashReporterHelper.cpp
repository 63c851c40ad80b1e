// A small program that arms the crash reporter the way main does and then
// crashes: "signal" waits for a SIGSEGV sent to it, "thread" dereferences a
// null pointer on a worker thread.
//   crash_reporter_helper signal|thread [--user ID EMAIL]... [--installation-id ID] [--log]
// Prints "minidump-directory: <dir>" and "ready" on standard output once armed.
#include "core/api/SUserInfo.h"
#include "core/logging/crash_reporting/CAbstractCrashReporter.h"
#include "core/logging/crash_reporting/CBreakpadCrashReporter_Lin.h"
#include "core/logging/crash_reporting/CrashReporterFactory.h"
#include "core/logging/crash_reporting/InstallationId.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

const char kLogContent[] = "log of the crashed run\n";

// A log file of its own, as the program has one.
QString writeLogFile()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("crash-helper-%1.log").arg(::getpid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(kLogContent);
    return path;
}

// A real fault for the handler: a sanitizer build would report it itself.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void crashOnWorkerThread()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: crash_reporter_helper signal|thread [options]\n", stderr);
        return 2;
    }
    const QString mode = arguments.takeFirst();

    const std::shared_ptr<CAbstractCrashReporter> reporter = PN::CrashReporting::createCrashReporter();
    reporter->init(PN::CrashReporting::crashReportUploadUrl());

    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--user") && arguments.size() >= 2) {
            PN::Api::SUserInfo user;
            user.id = arguments.takeFirst().toInt();
            user.email = arguments.takeFirst();
            reporter->onUserInfoChanged(user);
        } else if (option == QLatin1String("--installation-id") && !arguments.isEmpty()) {
            Util::setInstallationId(arguments.takeFirst());
            reporter->setInstallationId(Util::installationId());
        } else if (option == QLatin1String("--log")) {
            reporter->setLogFilePath(writeLogFile());
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }

    if (auto* breakpad = dynamic_cast<CBreakpadCrashReporter_Lin*>(reporter.get()))
        breakpad->setUploaderPath(QStringLiteral(PN_CRASH_UPLOADER_PATH));
    if (auto* breakpad = dynamic_cast<CBreakpadCrashReporter_Lin*>(reporter.get()))
        std::printf("minidump-directory: %s\n", qPrintable(breakpad->minidumpDirectory()));
    std::printf("ready\n");
    std::fflush(stdout);

    if (mode == QLatin1String("thread")) {
        std::thread worker(crashOnWorkerThread);
        worker.join();
    } else {
        // Bounded: a test that never sends the signal still ends.
        for (int i = 0; i < 600; ++i)
            ::usleep(100 * 1000);
    }
    return 3;
}
