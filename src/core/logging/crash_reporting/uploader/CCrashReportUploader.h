#pragma once
// Sends pending crash reports (CrashReportFile.h) as the crash-report form:
// the minidump, the log archive, then the text fields in ascending order of
// their names, in one multipart POST. A report is removed after a 2xx answer
// and kept otherwise, for the next start.
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

class CCrashReportUploader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxAgeDays = 30;

    // Every upload of this uploader ends before the deadline.
    explicit CCrashReportUploader(QDeadlineTimer deadline, QObject* parent = nullptr);

    // Sends one report; true after a 2xx answer (its files are then removed).
    bool upload(const QString& reportPath);

    // Removes reports older than kMaxAgeDays from directory and returns the
    // others, oldest first.
    static QStringList pendingReports(const QString& directory);

private:
    bool makeLogArchive(const QString& logFile, const QString& archive);

    QDeadlineTimer m_deadline;
    QNetworkAccessManager m_network;
};
