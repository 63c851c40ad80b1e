// pendulo-crash-uploader: sends crash reports. The crash callback of the
// program starts it for the report of that crash; the next start runs it for
// whatever earlier runs left.
//   pendulo-crash-uploader --report <dir>/<id>.report
//   pendulo-crash-uploader --pending <minidump directory>
#include "core/logging/crash_reporting/uploader/CCrashReportUploader.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    // It outlives the crashed process, whose console may be gone.
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(077);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3
        || (arguments.at(1) != QLatin1String("--report") && arguments.at(1) != QLatin1String("--pending"))) {
        std::fputs("usage: pendulo-crash-uploader --report FILE | --pending DIRECTORY\n", stderr);
        return 2;
    }

    // All uploads of one run end within a minute.
    CCrashReportUploader uploader(QDeadlineTimer(60000));
    const QStringList reports = arguments.at(1) == QLatin1String("--report")
        ? QStringList{arguments.at(2)}
        : CCrashReportUploader::pendingReports(arguments.at(2));
    bool allSent = true;
    for (const QString& report : reports)
        allSent = uploader.upload(report) && allSent;
    return allSent ? 0 : 1;
}
