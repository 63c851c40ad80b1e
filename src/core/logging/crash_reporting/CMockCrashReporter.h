#pragma once
#include "core/logging/crash_reporting/CAbstractCrashReporter.h"

// Chosen with PN_DISABLE_BREAKPAD=yes: installs nothing, reports nothing.
class CMockCrashReporter : public CAbstractCrashReporter
{
    Q_OBJECT

public:
    using CAbstractCrashReporter::CAbstractCrashReporter;

public slots:
    void init(const QString& uploadUrl) override;
    QString uploadUrl() const override;
    void setInstallationId(const QString& id) override;
    void onUserInfoChanged(const PN::Api::SUserInfo& userInfo) override;
    void setLogFilePath(const QString& path) override;
    void uploadPendingReports() override;
};
