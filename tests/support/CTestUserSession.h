#pragma once
// A user session whose state tests set directly, for services that need a
// signed-in user before the user service exists in a test.
#include "core/user/CAbstractUserSession.h"

namespace PN::Test {

class CTestUserSession : public CAbstractUserSession
{
    Q_OBJECT

public:
    using CAbstractUserSession::CAbstractUserSession;

    QString accessToken() const override { return m_token; }
    bool isAuthenticated() const override { return m_authenticated; }
    bool isOffline() const override { return m_offline; }
    QString email() const override { return m_info.email; }
    int userId() const override { return m_info.id; }
    QStringList rememberedEmails() const override { return m_rememberedEmails; }
    QStringList rememberedEmails(int) const override { return m_rememberedEmails; }

    void setAccessToken(const QString& token) { m_token = token; }
    void setOffline(bool offline) { m_offline = offline; }
    void setRememberedEmails(const QStringList& emails) { m_rememberedEmails = emails; }
    // Signs in (true) or off (false), announcing the change as the user service does.
    void setAuthenticated(bool authenticated)
    {
        if (m_authenticated == authenticated)
            return;
        m_authenticated = authenticated;
        emit authenticatedChanged(authenticated);
        if (!authenticated)
            emit signedOff();
    }
    void setUserInfo(const PN::Api::SUserInfo& info)
    {
        m_info = info;
        emit userInfoChanged(info);
    }

private:
    bool m_authenticated = false;
    bool m_offline = false;
    QString m_token;
    PN::Api::SUserInfo m_info;
    QStringList m_rememberedEmails;
};

} // namespace PN::Test
