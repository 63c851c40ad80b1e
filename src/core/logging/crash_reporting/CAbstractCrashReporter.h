#pragma once
// Crash handling installed by main before anything else of substance. The
// implementations keep what a crash report needs in process-wide storage
// (CrashData.h), prepared ahead so that the crash callback needs no object.
#include "core/api/SUserInfo.h"
#include "core/logging/crash_reporting/CrashData.h"

#include <QObject>
#include <QString>

class CAbstractCrashReporter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractCrashReporter() override = default;

public slots:
    // Installs crash handling that reports to uploadUrl.
    virtual void init(const QString& uploadUrl) = 0;
    virtual QString uploadUrl() const = 0;
    // The installation id is read at the moment of a crash; see
    // Util::installationId().
    virtual void setInstallationId(const QString& id) = 0;
    // Follows the signed-in user: e-mail and id go into every later report.
    virtual void onUserInfoChanged(const PN::Api::SUserInfo& userInfo) = 0;
    // The log file whose archive goes with a report (empty: no "log" part).
    virtual void setLogFilePath(const QString& path) = 0;
    // Sends, in the background, the reports that earlier runs could not send.
    virtual void uploadPendingReports() = 0;
};
