#pragma once
// The secret settings answer from the secret store's own thread: tests that
// read them right after loading wait for the answer.
#include "core/settings/CSettingList.h"

#include <QSignalSpy>

namespace PN::Test {

[[nodiscard]] inline bool loadSecretsAndWait(CSettingList& settings, int timeoutMs = 30000)
{
    QSignalSpy loaded(&settings, &CAbstractSettingList::secretsLoaded);
    settings.loadSecrets();
    return settings.areSecretsLoaded() || loaded.wait(timeoutMs);
}

} // namespace PN::Test
