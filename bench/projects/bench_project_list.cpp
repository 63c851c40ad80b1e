// 5,000 projects from the loopback fake API server to the cached list ordered
// by recent work, beside the floor of the same work done by hand: the same
// JSON parsed with QJsonDocument and the same rows inserted with SQLite's C
// API in one transaction (and that floor with a bare QNetworkAccessManager GET
// of the list). Prints seconds and peak memory growth of each; best of runs.
#include "ProjectListFixture.h"

#include "core/logging/Log.h"
#include "core/projects/ProjectListSorting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace PN::Test;

namespace {

// Not a constant, because the first argument can replace it; Runs stays fixed.
int Count = 5000;
constexpr int Runs = 5;

// Finds the line that starts with key and returns its number: "VmRSS:   51200 kB" gives 51200. The
// key must include the colon, or the rest would begin with it and parse as 0. Returns -1 if the
// file cannot be opened or has no such line.
qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak resident size to the current one; false where the kernel refuses.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct SFigure
{
    // Larger than any real run, so the first one replaces it.
    double seconds = 1e9;
    qint64 peakKb = 0;
};

// Keeps the shortest time and the largest memory growth over the runs, so the two figures may come
// from different runs. The run number is passed to work, which may ignore it.
template <typename Work>
SFigure measure(Work work)
{
    SFigure best;
    for (int run = 0; run < Runs; ++run) {
        const bool peakReset = resetPeak();
        // Read after the reset, so that it is the level from which the peak climbs: 50,000 KiB
        // before and a peak of 62,000 give a growth of 12,000.
        const qint64 before = statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        work(run);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // Without a reset the peak could date from earlier work, so the growth is not taken. The
        // -1 never beats the initial 0, and a refused reset therefore prints as +0.
        const qint64 growth = peakReset ? statusKb("VmHWM:") - before : -1;
        if (seconds < best.seconds)
            best.seconds = seconds;
        best.peakKb = std::max(best.peakKb, growth);
    }
    return best;
}

void floorParseAndInsert(const QByteArray& body, const QString& file)
{
    // Each step yields an empty value when the JSON is malformed or the key is missing, so such a
    // body ends in an empty table and not in a crash.
    const QJsonArray projects = QJsonDocument::fromJson(body).object().value(QLatin1String("projects")).toArray();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    // The runs share one file: the first creates the table and later ones find it there.
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS cache (id TEXT PRIMARY KEY, name TEXT, ownerId INTEGER, enforced INTEGER, "
                 "screenshots INTEGER, screenshotsInterval INTEGER, keyboard INTEGER, mouse INTEGER, "
                 "manualTimeEntry INTEGER, createdAt TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Clears the rows of the previous run, whose ids would otherwise clash with the primary key.
    // It sits in the same transaction as the inserts, so the whole replacement costs one commit.
    sqlite3_exec(db, "DELETE FROM cache", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO cache VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (const QJsonValue& value : projects) {
        const QJsonObject project = value.toObject();
        // Pending projects are left out of the table.
        if (project.value(QLatin1String("pending")).toBool())
            continue;
        const QJsonObject req = project.value(QLatin1String("tracking_requirements")).toObject();
        const QByteArray name = project.value(QLatin1String("name")).toString().toUtf8();
        const QByteArray created = project.value(QLatin1String("created_at")).toString().toUtf8();
        // Bound as an integer, but the column is declared TEXT, so SQLite stores 42 as the text
        // '42'.
        sqlite3_bind_int(insert, 1, project.value(QLatin1String("id")).toInt());
        // Copied by SQLite, because the byte array is gone at the end of this pass while the
        // binding stays until it is replaced.
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, project.value(QLatin1String("owner_id")).toInt());
        sqlite3_bind_int(insert, 4, 0);
        sqlite3_bind_int(insert, 5, req.value(QLatin1String("screenshots")).toBool());
        sqlite3_bind_int(insert, 6, req.value(QLatin1String("screenshots_interval")).toInt());
        sqlite3_bind_int(insert, 7, req.value(QLatin1String("keyboard")).toBool());
        sqlite3_bind_int(insert, 8, req.value(QLatin1String("mouse")).toBool());
        // The default differs from the other flags: a project that does not mention manual time
        // entry is stored as allowing it, while missing screenshots, keyboard and mouse count as
        // off.
        sqlite3_bind_int(insert, 9, req.value(QLatin1String("manual_time_entry")).toBool(true));
        sqlite3_bind_text(insert, 10, created.constData(), int(created.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // Has to precede the close, which fails while a statement is still open.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1)
        Count = std::max(1, QByteArray(argv[1]).toInt());
    setLoggingEnabled(false);

    ProjectListFixture fixture;
    const QString email = QStringLiteral("bench@example.org");
    const int user = fixture.backend.addUser(email, QStringLiteral("secret"));
    // Every seventh project, from index 0, has tracking requirements and the others have an empty
    // object; of 5,000 that is 715. The list so holds both shapes.
    for (int i = 0; i < Count; ++i)
        fixture.backend.addProject(QStringLiteral("Project %1").arg(i), user,
                                   i % 7 == 0 ? QJsonObject{{QStringLiteral("screenshots"), true},
                                                            {QStringLiteral("screenshots_interval"), 10}}
                                              : QJsonObject());
    if (!fixture.signIn(email)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Gives the sort something to order by: 20 entries, each a minute older than the one before,
    // on the projects at positions 0, 37 and so on up to 703. value() returns a default instead of
    // failing when the list is shorter than that.
    for (int i = 0; i < 20; ++i)
        fixture.workLog->insertItem(fixture.backend.projects().keys().value(i * 37), 60, now.addSecs(-i * 60));

    qsizetype sorted = 0;
    // The fetch and the sort are both inside the measured work. sorted keeps the size from the
    // last run and is checked once after all of them.
    const SFigure ours = measure([&](int) {
        if (!fixture.fetch())
            std::fprintf(stderr, "no list received\n");
        sorted = PN::Projects::sortProjectsByRecentWork(*fixture.projects, *fixture.workLog, -1).size();
    });
    if (sorted != Count)
        std::fprintf(stderr, "sorted list has %lld entries, expected %d\n", qlonglong(sorted), Count);

    // The same bytes the client received.
    QNetworkAccessManager nam;
    const QUrl url = fixture.server.url(QStringLiteral("projects?access_token=%1").arg(fixture.user->accessToken()));
    // Makes the request look synchronous: a local loop runs until the reply has finished. The
    // manager is shared by all calls, so it is not set up again for each run.
    const auto fetchBody = [&] {
        QNetworkReply* reply = nam.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    // Fetched once outside the measurement, so the plain floor contains no network time. The
    // second floor calls fetchBody() again in each run.
    const QByteArray body = fetchBody();
    QTemporaryDir dir;
    const QString floorFile = dir.filePath(QStringLiteral("floor.db"));
    const SFigure floor = measure([&](int) { floorParseAndInsert(body, floorFile); });
    const SFigure floorWithGet = measure([&](int) { floorParseAndInsert(fetchBody(), floorFile); });

    std::printf("projects: %d (%lld bytes of JSON), best of %d runs\n", Count, qlonglong(body.size()), Runs);
    std::printf("project list (fetch, parse, cache, order): %8.4f s  peak +%lld KiB\n", ours.seconds, ours.peakKb);
    std::printf("floor (QJsonDocument + SQLite C API):      %8.4f s  peak +%lld KiB\n", floor.seconds, floor.peakKb);
    std::printf("floor with a bare GET:                     %8.4f s  peak +%lld KiB\n", floorWithGet.seconds,
                floorWithGet.peakKb);
    // Ratios of best times: 0.09 s against a floor of 0.06 s prints 1.50x, which is within the
    // goal.
    std::printf("ratio to floor: %.2fx, to floor with GET: %.2fx (goal <= 2x)\n", ours.seconds / floor.seconds,
                ours.seconds / floorWithGet.seconds);
    return 0;
}
