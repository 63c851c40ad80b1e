// Every window photographed as scripts/screenshots does it, once as on no
// desktop and once as on each desktop with its own theme: the pictures are the
// same. Under a dark KDE scheme or a dark GTK theme the desktop's palette
// would otherwise show through as light text on the windows' light
// backgrounds, dark menus and dark dialog backgrounds.
#include "support/DesktopEnvironment.h"
#include "support/ProgramWindows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using PN::Test::ProgramWindows;

namespace {

const QString kBinaryDir = qEnvironmentVariable("PN_TEST_BINARY_DIR");

// Pictures whose content changes from run to run: running clocks and today's
// date, and the popup's current description (which of the remembered ones it
// is differs between runs).
const QStringList kChanging = {
    QStringLiteral("main_window_tracking"), QStringLiteral("main_window_tracking_unnamed"),
    QStringLiteral("main_window_offline_tracking"), QStringLiteral("manual_entry_idle"),
    QStringLiteral("manual_entry_error"), QStringLiteral("manual_entry_next_day"), QStringLiteral("manual_entry_busy"),
    QStringLiteral("manual_entry_calendar"), QStringLiteral("manual_entry_offline"),
    QStringLiteral("activity_popup_passive"), QStringLiteral("activity_popup_selected_line"),
    QStringLiteral("activity_popup_cog_menu"), QStringLiteral("screen_activity_popup"),
};

// Pictures with a small moving part (a clock's digits, a countdown, a loader's
// frame): that many pixels may differ. A desktop's palette showing through
// changes thousands.
const QStringList kMoving = {
    QStringLiteral("tray_window_tracking"), QStringLiteral("tray_window_tracking_unnamed"),
    QStringLiteral("tray_window_tracking_offline"), QStringLiteral("tray_window_loading"),
    QStringLiteral("login_dialog_busy"),
    QStringLiteral("login_dialog_relogin_busy"), QStringLiteral("review_window_counting"),
    QStringLiteral("review_window_paused"), QStringLiteral("main_window_overlay"),
    QStringLiteral("main_window_overlay_migration"), QStringLiteral("project_list_loader"),
    QStringLiteral("project_list_create_editor_saving"),
};
constexpr int kMovingPixels = 200;

// A GTK font the size of Qt's own default, so that only colours could differ.
bool writeGtkFont(const QString& configHome)
{
    QDir().mkpath(configHome + QStringLiteral("/gtk-3.0"));
    QFile file(configHome + QStringLiteral("/gtk-3.0/settings.ini"));
    return file.open(QIODevice::WriteOnly) && file.write("[Settings]\ngtk-font-name=Sans 9\n") > 0;
}

// The photographing program's pictures, as on that desktop (none: plain).
bool photograph(const QString& desktop, const QString& out)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto variables = PN::Test::desktopEnvironment(desktop);
    if (!desktop.isEmpty() && variables.isEmpty())
        return false;
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    const QString configHome = out + QStringLiteral("-config");
    if (!writeGtkFont(configHome))
        return false;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kBinaryDir + QStringLiteral("/tests/support/screenshots/pendulo-screenshots"),
                  {QStringLiteral("--out"), out});
    if (!program.waitForFinished(240000)) {
        program.kill();
        program.waitForFinished();
        return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

QStringList windowPictures(const QString& dir)
{
    QStringList names;
    for (const QString& file : QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const QString name = file.chopped(4);
        if (!name.startsWith(QLatin1String("svg_sheet")) && !kChanging.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace

class TestWindowsDesktopThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(photograph({}, plainDir()));
        QVERIFY(windowPictures(plainDir()).size() > 50);
    }

    void sameLook_data()
    {
        QTest::addColumn<QString>("desktop");
        // Pictures that differ by the desktop's conventions, not its colours.
        QTest::addColumn<QStringList>("conventions");
        QTest::newRow("KDE, dark colour scheme") << QStringLiteral("kde-dark") << QStringList();
        // GNOME's button order in button boxes (Cancel before OK) with their
        // mnemonics underlined, and its password mask character.
        QTest::newRow("GNOME, dark GTK theme")
            << QStringLiteral("gnome-dark")
            << QStringList{QStringLiteral("quit_box"), QStringLiteral("project_list_delete_box"),
                           QStringLiteral("merge_offline_data_dialog"), QStringLiteral("merge_offline_data_dialog_new_project"),
                           QStringLiteral("merge_offline_data_dialog_offline"), QStringLiteral("login_dialog"),
                           QStringLiteral("login_dialog_busy"), QStringLiteral("login_dialog_relogin_busy"),
                           QStringLiteral("preferences_proxy_manual")};
    }

    void sameLook()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, conventions);
        const QString out = m_dir.filePath(desktop);
        QVERIFY(photograph(desktop, out));
        const QStringList names = windowPictures(plainDir());
        QCOMPARE(windowPictures(out), names);
        QStringList differing;
        for (const QString& name : names) {
            if (conventions.contains(name))
                continue;
            const QString file = name + QStringLiteral(".png");
            const int pixels = ProgramWindows::differingPixels(QImage(QDir(plainDir()).filePath(file)), QImage(QDir(out).filePath(file)));
            if (pixels > (kMoving.contains(name) ? kMovingPixels : 0)) {
                differing.append(name);
                qWarning("%s: %d pixels differ", qPrintable(name), pixels);
            }
        }
        if (!differing.isEmpty())
            keepPictures(out, desktop, differing);
        QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("differing: ") + differing.join(QStringLiteral(", "))));
    }

private:
    // The differing pictures of both runs, for a look, in the build directory.
    void keepPictures(const QString& out, const QString& desktop, const QStringList& names) const
    {
        const QDir kept(kBinaryDir + QStringLiteral("/test-pictures/windows-") + desktop);
        QDir().mkpath(kept.path());
        for (const QString& name : names) {
            const QString file = name + QStringLiteral(".png");
            QFile::remove(kept.filePath(name + QStringLiteral("-plain.png")));
            QFile::remove(kept.filePath(file));
            QFile::copy(QDir(plainDir()).filePath(file), kept.filePath(name + QStringLiteral("-plain.png")));
            QFile::copy(QDir(out).filePath(file), kept.filePath(file));
        }
        qWarning("The pictures are kept in %s", qPrintable(kept.path()));
    }

    QString plainDir() const { return m_dir.filePath(QStringLiteral("plain")); }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestWindowsDesktopThemes)
#include "test_windows_desktop_themes.moc"
