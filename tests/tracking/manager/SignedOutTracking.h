#pragma once
// The real program whose session the server ended while it tracked: the
// create and a periodic update confirmed, then the token refused and the
// re-login page shown while tracking goes on. Link pn_user, pn_login_dialog
// and pn_resources (the page is measured on a dialog built here).
#include "TrackedProgram.h"
#include "support/LoginDialogMeasure.h"

#include <QElapsedTimer>

namespace PN::Test {

// TrackedProgram's user signs in with it.
inline const QString TrackedPassword = QStringLiteral("pw");
// Seconds between the proof moments, each of which sends the running
// activity's end: the first comes soon, the next long after the refusal.
inline const QString ProofIntervalSeconds = QStringLiteral("10");
// Time signed out on the re-login page, as a user takes.
constexpr int SignedOutMs = 5000;

inline qint64 durationMs(const SStoredTimes& row)
{
    return row.end - row.start;
}

inline qint64 durationMs(const SServerTimes& activity)
{
    return activity.start.msecsTo(activity.end);
}

// The server's activity as "<duration> ms" for the report, or why there is none.
inline QString serverFigure(const TrackedProgram& program)
{
    const QList<SServerTimes> sent = program.serverActivities();
    if (sent.size() != 1)
        return QStringLiteral("%1 activities").arg(sent.size());
    return QStringLiteral("%1 ms").arg(durationMs(sent.first()));
}

// Proof moments close together, and no screenshots: a snapshot still to be
// uploaded would keep its activity's row whatever a sign-in clears (the
// object storage is not there), as it is not once its images are up.
inline void prepareProofMoments(TrackedProgram& program)
{
    namespace Settings = PN::Core::Settings;
    program.runner.setEnvironment(QStringLiteral("PN_TRACKING_INTERVAL"), ProofIntervalSeconds);
    CSettingList settings(program.runner.configDir() + QStringLiteral("/Pendulo/settings.ini"));
    QVERIFY(loadSecretsAndWait(settings));
    settings.setting(Settings::TakeScreenshots)->setValue(false);
}

// The program whose session the server ended while it tracked, on its
// re-login page a while as tracking goes on.
struct SSignedOutTracking
{
    TrackedProgram program;
    QElapsedTimer tracked;   // from the start of tracking
    qint64 startedAfter = 0; // within which tracking began, from the click
    SProgramWindow login;    // the re-login page
};

// Tracking starts, and the create and a periodic update are confirmed: the
// server has the activity's time up to that update, and its row is synced
// until the next proof moment. Then the server ends the session; a Force
// sync's requests carry the token and are refused, and the program shows
// its re-login page.
inline void trackUntilSignedOut(SSignedOutTracking& s)
{
    TrackedProgram& program = s.program;
    prepareProofMoments(program);
    if (QTest::currentTestFailed())
        return;
    s.tracked.start();
    QVERIFY(program.startTracking());
    s.startedAfter = s.tracked.restart();
    // The program holds its database file locked while it runs: the
    // confirmation is read from its log.
    QTRY_VERIFY_WITH_TIMEOUT(program.backend.activities().size() == 1
                                 && program.backend.activities().first().updateCount >= 1
                                 && program.logText().contains("Activity update request successful"),
                             60000);

    program.backend.revokeTokens(program.userId);
    QVERIFY(clickTrayEntry(program.watcher, QStringLiteral("Force sync")));
    QVERIFY(program.runner.waitForLog("Failed to log in (not authorized)", 30000));
    s.login = ProgramWindows(program.runner.processId()).waitAndFocus(LoginDialogSize);
    QVERIFY2(s.login.isValid(), "the re-login page is not shown");
    work(SignedOutMs);
}

// The centres of the re-login page's e-mail and password edits, in the dialog.
struct SReloginEdits
{
    QPoint email;
    QPoint password;
};

inline void measureReloginEdits(SReloginEdits* edits)
{
    measureLoginDialog(1, [edits](CLoginDialog& login) {
        auto* email = login.findChild<CLoginLineEdit*>(QStringLiteral("c_email"));
        auto* password = login.findChild<CLoginLineEdit*>(QStringLiteral("c_password"));
        QVERIFY(email && email->isVisible() && password && password->isVisible());
        edits->email = email->mapTo(&login, email->rect().center());
        edits->password = password->mapTo(&login, password->rect().center());
    });
}

// Another person's e-mail in place of the one the page shows, then the
// password and Return.
inline bool signInAsAnother(const SProgramWindow& login, const SReloginEdits& edits, const QString& email,
                            const QString& password)
{
    ProgramWindows::click(login, edits.email);
    if (!ProgramWindows::waitForXFocus(login))
        return false;
    ProgramWindows::keys({QStringLiteral("ctrl+a")});
    ProgramWindows::type(email);
    ProgramWindows::click(login, edits.password);
    return ProgramWindows::typeAndReturn(login, password);
}

} // namespace PN::Test
