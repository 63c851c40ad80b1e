#pragma once
// The settings catalogue: one descriptor per setting, ids ascending, the null
// setting (id 51) last. Built during static initialisation, never changed.
#include "core/settings/CSettingCore.h"

#include <QString>
#include <vector>

namespace PN::Core::Settings {

extern const std::vector<CSettingCore> settingCores;

// Picture shown while a user has no avatar.
extern const QString defaultAvatarPath;

} // namespace PN::Core::Settings
