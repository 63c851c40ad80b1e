#pragma once
#include "core/api/SUserInfo.h"
#include "core/server/CAbstractAccessTokenSource.h"

#include <QObject>
#include <QString>
#include <QStringList>

// What the core services need of the signed-in user: the session's state, its
// token and identity, and the signals that announce changes. The user service
// implements it; services hold it (mostly weakly) through their bundles.
class CAbstractUserSession : public QObject, public CAbstractAccessTokenSource
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractUserSession() override = default;

    // True while a user is signed in (online, offline or by a confirmed token).
    virtual bool isAuthenticated() const = 0;
    virtual bool isOffline() const = 0;
    virtual QString email() const = 0;
    virtual int userId() const = 0;
    // Every e-mail address that signed in on this machine, most recent first.
    virtual QStringList rememberedEmails() const = 0;
    // Only those whose last sign-in lies within the last days (days >= 0).
    virtual QStringList rememberedEmails(int days) const = 0;

signals:
    void authenticatedChanged(bool authenticated);
    void userInfoChanged(PN::Api::SUserInfo info);
    void aboutToSignIn();
    void signOffRequested();
    void signedOff();
};
