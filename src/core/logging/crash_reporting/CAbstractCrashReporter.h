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
    // Sets the function that writes the log archive attached to a report
    // (null: no "log" part).
    virtual void setLogArchiveFunction(PN::CrashReporting::LogArchiveFunction function) = 0;
};
