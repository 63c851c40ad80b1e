#pragma once
// Secrets kept in memory, for tests whose users must not touch the desktop's
// keyring. The program calls it on its Secret Service thread while a test
// reads it on the main thread.
#include "core/settings/CAbstractSecretStore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace PN::Test {

class CMemorySecretStore : public CAbstractSecretStore
{
public:
    SLookup lookup(const QString& name) override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(name) ? SLookup{Status::Found, m_values.value(name)} : SLookup{Status::NotFound, {}};
    }
    Outcome store(const QString& name, const QString&, const QString& value) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(name, value);
        return Outcome::Done;
    }
    Outcome remove(const QString& name) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(name);
        return Outcome::Done;
    }

private:
    QMutex m_mutex;
    QHash<QString, QString> m_values;
};

} // namespace PN::Test
