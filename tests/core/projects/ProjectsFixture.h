#pragma once
// UserFixture for the project services: the user is created at once, and
// the settings' secrets and the users' tokens go to an in-memory store.
#include "core/api/ApiMetaTypes.h"
#include "support/CMemorySecretStore.h"
#include "support/UserFixture.h"

namespace PN::Test {

class ProjectsFixture : public UserFixture
{
public:
    ProjectsFixture()
        : ProjectsFixture(std::make_shared<CMemorySecretStore>())
    {
    }

    // Signs in with the password and waits until the sign-in is complete.
    bool signIn(const QString& email, const QString& password = QStringLiteral("secret"), int timeoutMs = 30000)
    {
        return UserFixture::signIn(email, password, timeoutMs);
    }

    bool signOff(int timeoutMs = 20000)
    {
        QSignalSpy off(user.get(), &CUser::signedOff);
        user->logout();
        return off.count() > 0 || off.wait(timeoutMs);
    }

    // The settings' secrets and the users' tokens, in one store.
    std::shared_ptr<CMemorySecretStore> secrets;

private:
    explicit ProjectsFixture(std::shared_ptr<CMemorySecretStore> store)
        : UserFixture(store)
        , secrets(std::move(store))
    {
        PN::Api::registerMetaTypes();
        createUser(secrets);
    }
};

} // namespace PN::Test
