#pragma once
// The fixed descriptor of one setting: id, file key, default, whether it stays
// on this machine, and the key its value is scrambled with (empty: plain).
#include "core/settings/SettingIds.h"

#include <QString>
#include <QVariant>

class CSettingCore
{
public:
    CSettingCore(PN::Core::Settings::Id id, const QString& key, const QVariant& defaultValue,
                 bool localOnly, const QString& scrambleKey);
    CSettingCore(const CSettingCore&) = default;
    CSettingCore& operator=(const CSettingCore&) = default;
    virtual ~CSettingCore();

protected:
    PN::Core::Settings::Id m_id;
    QString m_key;
    QVariant m_defaultValue;
    bool m_localOnly;
    QString m_scrambleKey;
};
