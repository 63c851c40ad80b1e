#pragma once
// Secrets kept in memory, for tests whose users must not touch the desktop's
// keyring.
#include "core/settings/CAbstractSecretStore.h"

#include <QHash>

namespace PN::Test {

class CMemorySecretStore : public CAbstractSecretStore
{
public:
    SLookup lookup(const QString& name) override
    {
        return m_values.contains(name) ? SLookup{Status::Found, m_values.value(name)} : SLookup{Status::NotFound, {}};
    }
    bool store(const QString& name, const QString&, const QString& value) override
    {
        m_values.insert(name, value);
        return true;
    }
    bool remove(const QString& name) override
    {
        m_values.remove(name);
        return true;
    }

private:
    QHash<QString, QString> m_values;
};

} // namespace PN::Test
