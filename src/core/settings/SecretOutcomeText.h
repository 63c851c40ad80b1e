#pragma once
// Why the secret store did not take or give a secret, in words for the log.
#include "core/settings/CAbstractSecretStore.h"

#include <QString>

QString secretOutcomeText(CAbstractSecretStore::Outcome outcome);
QString secretStatusText(CAbstractSecretStore::Status status);
