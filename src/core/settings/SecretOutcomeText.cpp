#include "core/settings/SecretOutcomeText.h"

QString secretOutcomeText(CAbstractSecretStore::Outcome outcome)
{
    using Outcome = CAbstractSecretStore::Outcome;
    switch (outcome) {
    case Outcome::Done: return QStringLiteral("stored");
    case Outcome::Refused: return QStringLiteral("the user dismissed the keyring's prompt");
    case Outcome::CreateRefused: return QStringLiteral("the user dismissed the keyring's prompt to create a keyring");
    case Outcome::Unavailable: return QStringLiteral("no secret service answers on this desktop");
    case Outcome::Failed: break;
    }
    return QStringLiteral("the secret service failed");
}

QString secretStatusText(CAbstractSecretStore::Status status)
{
    using Status = CAbstractSecretStore::Status;
    switch (status) {
    case Status::Found: return QStringLiteral("found");
    case Status::NotFound: return QStringLiteral("not found");
    case Status::Refused: return secretOutcomeText(CAbstractSecretStore::Outcome::Refused);
    case Status::Unavailable: return secretOutcomeText(CAbstractSecretStore::Outcome::Unavailable);
    case Status::Failed: break;
    }
    return secretOutcomeText(CAbstractSecretStore::Outcome::Failed);
}
