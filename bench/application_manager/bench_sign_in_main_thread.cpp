// The main thread's longest gap (between turns of a 20 ms timer: what a user
// sees as frozen windows) during sign-ins through the real composition root
// against the loopback fake API server:
//   - a password sign-in, until the session is open: the server answers at
//     once, the password check (200,000 rounds) is computed on the pool;
//   - a sign-in with the remembered token, and an offline sign-in, while the
//     database thread is busy for 300 ms, until the user's data is loaded and
//     the after-sign-in routine has handed its work to that thread.
// Median and largest over the runs, with the load average before and after.
//   bench_sign_in_main_thread [runs, default 7]
// It needs an X display (xvfb-run -a) and runs itself on a private session
// bus with an unlocked Secret Service.
#include "core/logging/Log.h"
#include "core/settings/SettingIds.h"
#include "support/AppFixture.h"
#include "support/DatabaseThreadHold.h"
#include "support/MainThreadBeat.h"
#include "support/RerunIsolated.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace PN::Test;

namespace {

constexpr auto kDatabaseBusy = std::chrono::milliseconds(300);

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

// Everything posted to the database thread has run, and so has what the
// answers to it posted in turn (the after-sign-in routine's work).
bool databaseSettled(AppFixture& app)
{
    return waitForDatabaseThread(*app.manager->databaseManager())
           && waitForDatabaseThread(*app.manager->databaseManager());
}

// Each returns the longest gap in ms, or -1 when the sign-in failed.
qint64 passwordSignIn(AppFixture& app)
{
    const auto user = app.manager->user();
    QSignalSpy done(user.get(), &CUser::afterSigningIn);
    CMainThreadBeat beat;
    user->signIn(app.email, app.password);
    if (!done.wait(20000))
        return -1;
    const qint64 gap = beat.longestGap();
    return databaseSettled(app) ? gap : -1;
}

qint64 tokenSignInDatabaseBusy(AppFixture& app)
{
    app.settings->setting(PN::Core::Settings::RememberedAccessToken)->setValue(app.backend->issueToken(app.userId));
    const auto user = app.manager->user();
    QSignalSpy done(user.get(), &CUser::afterSigningIn);
    CDatabaseThreadHold busy(*app.manager->databaseManager(), kDatabaseBusy);
    if (!busy.waitUntilHeld())
        return -1;
    CMainThreadBeat beat;
    user->tryUsingRememberedAccessToken();
    if (!done.wait(20000) || !databaseSettled(app))
        return -1;
    return beat.longestGap();
}

qint64 offlineSignInDatabaseBusy(AppFixture& app)
{
    const auto user = app.manager->user();
    CDatabaseThreadHold busy(*app.manager->databaseManager(), kDatabaseBusy);
    if (!busy.waitUntilHeld())
        return -1;
    CMainThreadBeat beat;
    std::optional<bool> opened;
    user->signInOfflineUser(app.email, app.password, [&opened](bool ok, const QString&) { opened = ok; });
    if (!QTest::qWaitFor([&opened] { return opened.has_value(); }, 20000) || !*opened || !databaseSettled(app))
        return -1;
    return beat.longestGap();
}

struct SScenario
{
    const char* name;
    qint64 (*run)(AppFixture&);
    std::vector<qint64> gaps;
};

} // namespace

int main(int argc, char** argv)
{
    // The fixture keeps the remembered token in the Secret Service.
    if (!rerunIsolatedWithKeyring(PN_BENCH_RUN_ISOLATED, argc, argv))
        return 2;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display: run it as xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    setLoggingEnabled(false);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver=false"));
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 7);
    const QString loadBefore = loadAverage();

    AppFixture app;
    app.start();
    if (!app.manager || !app.manager->availabilityChecker()->isAvailable()) {
        std::fprintf(stderr, "The program's services did not start against the fake server\n");
        return 1;
    }
    // The offline sign-in needs the password check of an online one.
    app.signIn();
    app.signOut();

    std::vector<SScenario> scenarios{
        {"password sign-in, check on the pool", passwordSignIn, {}},
        {"token sign-in, database busy 300 ms", tokenSignInDatabaseBusy, {}},
        {"offline sign-in, database busy 300 ms", offlineSignInDatabaseBusy, {}},
    };
    for (int run = 0; run < runs; ++run) {
        for (SScenario& scenario : scenarios) {
            const qint64 gap = scenario.run(app);
            if (gap < 0) {
                std::fprintf(stderr, "%s: the sign-in did not complete\n", scenario.name);
                return 1;
            }
            scenario.gaps.push_back(gap);
            app.signOut();
        }
    }

    std::printf("The main thread's longest gap between turns of a 20 ms timer, %d runs (load average before %s, "
                "after %s)\n",
                runs, qPrintable(loadBefore), qPrintable(loadAverage()));
    for (SScenario& scenario : scenarios) {
        std::sort(scenario.gaps.begin(), scenario.gaps.end());
        std::printf("  %-40s median %4lld ms, max %4lld ms\n", scenario.name,
                    static_cast<long long>(scenario.gaps[scenario.gaps.size() / 2]),
                    static_cast<long long>(scenario.gaps.back()));
    }
    return 0;
}
