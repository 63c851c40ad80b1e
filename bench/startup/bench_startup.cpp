// Start-up of the real program against a local fake API server, under a
// private HOME, beside a minimal Qt Widgets program in the same run:
//   - time from the start of main to the first event-loop turn (each program
//     reports "Event loop running, N ms after the program start": pendulo in
//     its log, the baseline on standard output);
//   - resident memory (VmRSS) 5 s after that turn.
//   bench_startup [runs, default 3]   (needs an X display: xvfb-run -a bench_startup)
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using PN::Test::CProgramRunner;

namespace {

constexpr int kSettleMs = 5000;
const QByteArray kLoopRunning = "Event loop running";

struct SSample
{
    double startupMs = -1;
    double rssKiB = -1;
};

double residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

double startupFrom(const QByteArray& text)
{
    static const QRegularExpression pattern(QStringLiteral("Event loop running, (\\d+) ms"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

SSample measure(CProgramRunner& runner, bool fromLog)
{
    SSample sample;
    if (!runner.start({}))
        return sample;
    const bool running = fromLog ? runner.waitForLog(kLoopRunning, 30000) : runner.waitForOutput(kLoopRunning, 30000);
    if (running) {
        QTest::qWait(kSettleMs);
        sample.rssKiB = residentKiB(runner.processId());
    }
    runner.sendSignal(SIGTERM);
    const PN::Test::SProgramResult result = runner.finish(10000);
    sample.startupMs = startupFrom(fromLog ? result.logText : result.standardOutput);
    return sample;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, const std::vector<SSample>& samples)
{
    std::vector<double> startup;
    std::vector<double> rss;
    for (const SSample& sample : samples) {
        startup.push_back(sample.startupMs);
        rss.push_back(sample.rssKiB / 1024.0);
    }
    std::printf("%-28s main -> first event-loop turn: median %7.1f ms (min %7.1f, max %7.1f); "
                "RSS after 5 s: median %6.1f MiB\n",
                name, median(startup), *std::min_element(startup.begin(), startup.end()),
                *std::max_element(startup.begin(), startup.end()), median(rss));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 3);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display: run it as xvfb-run -a %s\n", argv[0]);
        return 2;
    }

    PN::Test::FakeApiServer server;
    if (!server.start())
        return 1;
    PN::Test::FakeApiBackend backend(&server);

    std::vector<SSample> pendulo;
    std::vector<SSample> baseline;
    for (int run = 0; run < runs; ++run) {
        // A fresh private HOME each run: first start, new database and settings.
        CProgramRunner program;
        program.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), server.url().toString());
        pendulo.push_back(measure(program, true));

        CProgramRunner minimal(QStringLiteral(PN_BENCH_BASELINE_PATH));
        baseline.push_back(measure(minimal, false));
    }
    std::printf("Start-up, %d run(s) each, fresh private HOME, API server on 127.0.0.1:\n", runs);
    print("pendulo", pendulo);
    print("minimal Qt Widgets program", baseline);
    return 0;
}
