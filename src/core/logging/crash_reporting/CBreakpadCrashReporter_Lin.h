#pragma once
#include "core/logging/crash_reporting/CAbstractCrashReporter.h"

#include <memory>

namespace google_breakpad {
class ExceptionHandler;
}

// Writes a minidump when the process crashes, with a description of the
// report beside it, and starts the uploader program (installed beside the
// program), which posts it with the log archive and a few form fields to the
// upload URL (multipart POST). Reports that could not be sent are retried at
// the next start.
class CBreakpadCrashReporter_Lin : public CAbstractCrashReporter
{
    Q_OBJECT

public:
    // minidumpDirectory empty: Util::defaultMinidumpDirectory().
    explicit CBreakpadCrashReporter_Lin(const QString& minidumpDirectory = QString(),
                                        QObject* parent = nullptr);
    ~CBreakpadCrashReporter_Lin() override;

    // Where minidumps (and the log archive of a report) are written: private
    // to the user (mode 0700). Known after init.
    QString minidumpDirectory() const;

public slots:
    void init(const QString& uploadUrl) override;
    QString uploadUrl() const override;
    void setInstallationId(const QString& id) override;
    void onUserInfoChanged(const PN::Api::SUserInfo& userInfo) override;
    void setLogFilePath(const QString& path) override;
    void uploadPendingReports() override;
    // Default: "pendulo-crash-uploader" in the program's directory.
    void setUploaderPath(const QString& path);

private:
    QString m_minidumpDirectory;
    std::unique_ptr<google_breakpad::ExceptionHandler> m_handler;
};
