// Start-up and memory of the real program against a local fake API server,
// each start in a private HOME, beside a minimal Qt Widgets program measured
// in the same run:
//   - time from the start of main to the first event-loop turn and to the
//     first window exposed (each program reports both: pendulo in its log, the
//     baseline on standard output);
//   - resident (VmRSS) and private (RssAnon) memory, and the graphics and
//     multimedia libraries mapped, at three points: 5 s after the tour shows
//     at the first start, 5 s after the sign-in dialog shows at the next start,
//     and signed in with the main window shown after a minute of tracking.
// With --long-run it tracks with a short tracking interval instead, one shot
// per interval, and reports how private memory grows after the first ten shots
// (an hour of shots a minute apart, in a few minutes).
//   bench_startup [runs, default 3]
//   bench_startup --start-only [runs, default 7]: the tour and sign-in starts
//     and the baseline only (no tracking minute), for the start-up times
//   bench_startup --long-run [shots, default 60] [interval in seconds, default 5]
//   --gnome before any of these: every program starts as on a GNOME desktop,
//     with Qt's GTK platform theme (qt6-gtk-platformtheme), which starts GTK.
// It needs an X display (xvfb-run -a bench_startup) and runs itself on a
// private session bus with an unlocked Secret Service, for the signed-in start.
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/ProcessMemory.h"
#include "support/RerunIsolated.h"
#include "support/SignedInStart.h"

#include "core/logging/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using PN::Test::CProgramRunner;
using PN::Test::SProcessMemory;

namespace {

constexpr int kSettleMs = 5000;
constexpr int kTrackingMs = 60000;
const QString kEmail = QStringLiteral("ada@example.org");
const QString kProject = QStringLiteral("Apollo");
QString s_loadBefore;
bool s_gnome = false;

// The desktop every measured program starts on.
void setDesktop(CProgramRunner& runner)
{
    if (!s_gnome)
        return;
    runner.setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    runner.setEnvironment(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
}

struct SSample
{
    double startupMs = -1;
    double windowMs = -1;
    SProcessMemory memory;
    QStringList libraries;
};

double millisecondsFrom(const QByteArray& text, const char* what)
{
    const QRegularExpression pattern(QStringLiteral("%1, (\\d+) ms").arg(QLatin1StringView(what)));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

QByteArray logOf(const CProgramRunner& runner)
{
    QFile file(runner.logFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void sampleNow(SSample& sample, qint64 pid)
{
    sample.memory = PN::Test::processMemory(pid);
    sample.libraries = PN::Test::graphicsLibrariesMapped(pid);
}

void finish(CProgramRunner& runner, SSample& sample, bool fromLog)
{
    runner.sendSignal(SIGTERM);
    const PN::Test::SProgramResult result = runner.finish(20000);
    const QByteArray text = fromLog ? result.logText : result.standardOutput;
    sample.startupMs = millisecondsFrom(text, "Event loop running");
    sample.windowMs = millisecondsFrom(text, "First window shown");
}

// Started, and settled kSettleMs after the window that `shown` announces.
SSample measureStart(CProgramRunner& runner, const QByteArray& shown)
{
    SSample sample;
    if (!runner.start({}))
        return sample;
    if (runner.waitForLog(shown, 30000) && runner.waitForLog("First window shown", 30000)) {
        QTest::qWait(kSettleMs);
        sampleNow(sample, runner.processId());
    }
    finish(runner, sample, true);
    return sample;
}

SSample measureBaseline()
{
    CProgramRunner minimal(QStringLiteral(PN_BENCH_BASELINE_PATH));
    setDesktop(minimal);
    SSample sample;
    if (!minimal.start({}))
        return sample;
    if (minimal.waitForOutput("First window shown", 30000)) {
        QTest::qWait(kSettleMs);
        sampleNow(sample, minimal.processId());
    }
    finish(minimal, sample, false);
    return sample;
}

class CBench
{
public:
    bool start()
    {
        if (!m_server.start())
            return false;
        m_backend = std::make_unique<PN::Test::FakeApiBackend>(&m_server);
        m_userId = m_backend->addUser(kEmail, QStringLiteral("pw-1"), QStringLiteral("Ada"));
        m_projectId = m_backend->addProject(kProject, m_userId);
        return true;
    }

    void prepare(CProgramRunner& runner) const
    {
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        setDesktop(runner);
    }

    // A start that signs in with a remembered token; the tray item registered
    // with a watcher of its own, through which tracking starts.
    std::optional<qint64> startTracking(CProgramRunner& runner, bool reviewImages)
    {
        prepare(runner);
        PN::Test::rememberSignIn(runner, m_backend->issueToken(m_userId), reviewImages);
        m_watcher.reset();
        m_watcher = std::make_unique<PN::Test::FakeStatusNotifierWatcher>();
        if (!m_watcher->start() || !PN::Test::startTracking(runner, *m_watcher, kProject, m_projectId))
            return std::nullopt;
        return runner.processId();
    }

private:
    PN::Test::FakeApiServer m_server;
    std::unique_ptr<PN::Test::FakeApiBackend> m_backend;
    std::unique_ptr<PN::Test::FakeStatusNotifierWatcher> m_watcher;
    int m_userId = 0;
    int m_projectId = 0;
};

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString librariesText(const std::vector<SSample>& samples)
{
    QStringList names;
    for (const SSample& sample : samples) {
        for (const QString& library : sample.libraries) {
            const QString name = QFileInfo(library).fileName();
            if (!names.contains(name))
                names.append(name);
        }
    }
    if (names.isEmpty())
        return QStringLiteral("none");
    const QString shown = QStringList(names.mid(0, 6)).join(QStringLiteral(", "));
    return QStringLiteral("%1: %2%3").arg(names.size()).arg(shown, names.size() > 6 ? QStringLiteral(", ...") : QString());
}

struct SRow
{
    double startupMs;
    double windowMs;
    double residentMiB;
    double privateMiB;
};

SRow print(const char* name, const std::vector<SSample>& samples)
{
    std::vector<double> startup, window, resident, priv;
    for (const SSample& sample : samples) {
        startup.push_back(sample.startupMs);
        window.push_back(sample.windowMs);
        resident.push_back(sample.memory.isValid() ? sample.memory.residentKiB / 1024.0 : -1.0);
        priv.push_back(sample.memory.isValid() ? sample.memory.privateKiB / 1024.0 : -1.0);
    }
    const SRow row{median(startup), median(window), median(resident), median(priv)};
    std::printf("%-36s %8.0f %9.0f %8.1f %8.1f   %s\n", name, row.startupMs, row.windowMs, row.residentMiB,
                row.privateMiB, qPrintable(librariesText(samples)));
    return row;
}

// "<name> <ratio>x" when both figures were measured (a failed sample is -1).
void appendRatio(QStringList& parts, const char* name, double value, double baseline)
{
    if (value > 0 && baseline > 0)
        parts.append(QStringLiteral("%1 %2x").arg(QLatin1String(name)).arg(value / baseline, 0, 'f', 2));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

int startupBench(CBench& bench, int runs, bool withTracking)
{
    std::vector<SSample> tour, signIn, tracking, baseline;
    for (int run = 0; run < runs; ++run) {
        {
            // A fresh private HOME: the first start shows the tour, the next
            // one the sign-in dialog.
            CProgramRunner program;
            bench.prepare(program);
            tour.push_back(measureStart(program, "Showing tour dialog"));
            signIn.push_back(measureStart(program, "Showing login dialog"));
        }
        if (withTracking) {
            CProgramRunner program;
            SSample sample;
            if (const auto pid = bench.startTracking(program, true)) {
                QTest::qWait(kTrackingMs);
                sampleNow(sample, *pid);
            }
            finish(program, sample, true);
            tracking.push_back(sample);
        }
        baseline.push_back(measureBaseline());
    }
    std::printf("Start-up, %d run(s) each, private HOME, API server on 127.0.0.1; load average before: %s, after: %s\n",
                runs, qPrintable(s_loadBefore), qPrintable(loadAverage()));
    std::printf("%-36s %8s %9s %8s %8s   %s\n", "medians", "loop ms", "window ms", "RSS MiB", "priv MiB",
                "GL/Mesa/LLVM/GStreamer libraries mapped");
    const SRow first = print("pendulo at the tour (first start)", tour);
    const SRow login = print("pendulo at the sign-in dialog", signIn);
    const std::optional<SRow> signedIn =
        withTracking ? std::optional(print("pendulo signed in, tracked 1 min", tracking)) : std::nullopt;
    const SRow minimal = print("minimal Qt Widgets program", baseline);
    // Only what was measured: --start-only has no signed-in point.
    QStringList ratios;
    appendRatio(ratios, "first event-loop turn", first.startupMs, minimal.startupMs);
    appendRatio(ratios, "first window", first.windowMs, minimal.windowMs);
    appendRatio(ratios, "RSS at the tour", first.residentMiB, minimal.residentMiB);
    appendRatio(ratios, "RSS at the sign-in dialog", login.residentMiB, minimal.residentMiB);
    if (signedIn)
        appendRatio(ratios, "RSS signed in", signedIn->residentMiB, minimal.residentMiB);
    std::printf("Ratios to the minimal program: %s\n",
                ratios.isEmpty() ? "none measured" : qPrintable(ratios.join(QStringLiteral(", "))));
    return 0;
}

int longRunBench(CBench& bench, int shots, int intervalSeconds)
{
    CProgramRunner program;
    program.setEnvironment(QStringLiteral("PN_TRACKING_INTERVAL"), QString::number(intervalSeconds));
    const auto pid = bench.startTracking(program, false);
    if (!pid) {
        std::fprintf(stderr, "The program did not start tracking:\n%s\n", logOf(program).right(4000).constData());
        return 1;
    }
    std::printf("Long run: %d shots, one every %d s (the tracking interval override), review off; load average: %s\n",
                shots, intervalSeconds, qPrintable(s_loadBefore));
    std::printf("%8s %8s %10s %10s\n", "shots", "taken", "RSS MiB", "priv MiB");
    double privateAtTen = -1;
    SProcessMemory memory;
    for (int shot = 1; shot <= shots; ++shot) {
        QTest::qWait(intervalSeconds * 1000);
        memory = PN::Test::processMemory(*pid);
        if (!memory.isValid())
            break;
        if (shot == 10)
            privateAtTen = memory.privateKiB;
        if (shot % 10 == 0 || shot == shots) {
            const int taken = int(logOf(program).count("Final screenshot captured"));
            std::printf("%8d %8d %10.1f %10.1f\n", shot, taken, memory.residentKiB / 1024.0, memory.privateKiB / 1024.0);
            std::fflush(stdout);
        }
    }
    const QStringList libraries = PN::Test::graphicsLibrariesMapped(*pid);
    SSample end;
    finish(program, end, true);
    if (privateAtTen < 0 || !memory.isValid()) {
        std::fprintf(stderr, "The program ended early:\n%s\n", logOf(program).right(4000).constData());
        return 1;
    }
    std::printf("Private memory growth after the first ten shots: %+.1f MiB; GL/Mesa/LLVM/GStreamer libraries: %s\n",
                (memory.privateKiB - privateAtTen) / 1024.0,
                libraries.isEmpty() ? "none" : qPrintable(libraries.join(QStringLiteral(", "))));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The signed-in start keeps its token in the Secret Service: the bench
    // runs itself again on a private bus with an unlocked keyring.
    if (!PN::Test::rerunIsolatedWithKeyring(PN_BENCH_RUN_ISOLATED, argc, argv))
        return 2;
    QCoreApplication application(argc, argv);
    // The settings written for the signed-in start would log to the console.
    setLoggingEnabled(false);
    // The fake server's push channel takes no connections here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver=false"));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display: run it as xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    s_loadBefore = loadAverage();
    CBench bench;
    if (!bench.start())
        return 1;
    QStringList arguments = application.arguments().mid(1);
    s_gnome = arguments.removeAll(QStringLiteral("--gnome")) > 0;
    if (s_gnome)
        std::printf("Every program starts as on GNOME, with Qt's GTK platform theme\n");
    if (arguments.value(0) == QLatin1String("--long-run")) {
        const int shots = std::max(11, arguments.size() > 1 ? arguments.at(1).toInt() : 60);
        const int interval = std::max(2, arguments.size() > 2 ? arguments.at(2).toInt() : 5);
        return longRunBench(bench, shots, interval);
    }
    if (arguments.value(0) == QLatin1String("--start-only"))
        return startupBench(bench, std::max(1, arguments.size() > 1 ? arguments.at(1).toInt() : 7), false);
    return startupBench(bench, std::max(1, arguments.isEmpty() ? 3 : arguments.at(0).toInt()), true);
}
