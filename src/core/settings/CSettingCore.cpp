#include "core/settings/CSettingCore.h"

CSettingCore::CSettingCore(PN::Core::Settings::Id id, const QString& key, const QVariant& defaultValue,
                           bool localOnly, const QString& scrambleKey)
    : m_id(id), m_key(key), m_defaultValue(defaultValue), m_localOnly(localOnly), m_scrambleKey(scrambleKey)
{
}

CSettingCore::~CSettingCore() = default;
