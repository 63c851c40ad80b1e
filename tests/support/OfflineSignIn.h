#pragma once
// Offline sign-in and its precondition as one step for tests: they wait for
// the answer through the event loop, never on the database thread.
#include "core/user/CUser.h"

#include <QObject>
#include <QTest>

#include <memory>
#include <optional>

namespace PN::Test {

// Whether the offline session opened; false too when no answer came in timeoutMs.
inline bool signInOffline(CUser& user, const QString& email, const QString& password, int timeoutMs = 20000)
{
    const auto outcome = std::make_shared<std::optional<bool>>();
    user.signInOfflineUser(email, password, [outcome](bool signedIn, const QString&) { *outcome = signedIn; });
    return QTest::qWaitFor([&outcome] { return outcome->has_value(); }, timeoutMs) && **outcome;
}

// CUser::canSignInOffline's answer; nullopt when none came in timeoutMs.
inline std::optional<bool> canSignInOffline(const CUser& user, const QString& email, int timeoutMs = 20000)
{
    QObject context;
    std::optional<bool> answer;
    user.canSignInOffline(email, &context, [&answer](bool can) { answer = can; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, timeoutMs))
        return std::nullopt;
    return answer;
}

} // namespace PN::Test
