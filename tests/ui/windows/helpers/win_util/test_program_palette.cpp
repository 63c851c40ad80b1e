// The program's palette, installed under a dark KDE colour scheme: every role
// of every colour group is the program's own, whatever roles this Qt has, and
// stays so when the desktop sets its scheme's palette as the application's.
#include "ui/windows/helpers/win_util/ProgramPalette.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolTip>

#include <qpa/qwindowsysteminterface.h>

namespace {

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Every role this Qt knows but NoRole, which nothing draws with; counted at
// run time, since Qt adds roles in minor releases.
QList<QPalette::ColorRole> colourRoles()
{
    QList<QPalette::ColorRole> roles;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        if (role != QPalette::NoRole)
            roles.append(static_cast<QPalette::ColorRole>(role));
    }
    return roles;
}

// The roles of `actual` that differ from the program's palette, as group/role.
QStringList differingRoles(const QPalette& actual)
{
    const QPalette expected = PN::Ui::programPalette();
    QStringList differing;
    for (QPalette::ColorGroup group : kGroups) {
        for (QPalette::ColorRole role : colourRoles()) {
            // A role the program leaves unset would come from the desktop.
            if (!expected.isBrushSet(group, role) || actual.brush(group, role) != expected.brush(group, role))
                differing.append(QStringLiteral("%1/%2").arg(int(group)).arg(int(role)));
        }
    }
    return differing;
}

} // namespace

class TestProgramPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The desktop's scheme is what the application starts with.
        m_desktopPalette = QApplication::palette();
        QVERIFY2(m_desktopPalette.color(QPalette::Window).lightness() < 128, "the dark KDE scheme was not loaded");
    }

    void everyRoleOfEveryGroupIsSet()
    {
        const QPalette palette = PN::Ui::programPalette();
        QVERIFY(colourRoles().size() >= 20);
        for (QPalette::ColorGroup group : kGroups) {
            for (QPalette::ColorRole role : colourRoles())
                QVERIFY2(palette.isBrushSet(group, role), qPrintable(QStringLiteral("group %1, role %2 is not set")
                                                                         .arg(int(group)).arg(int(role))));
            QCOMPARE(palette.color(group, QPalette::Highlight), QColor(0x40, 0xa0, 0x6b));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
            QCOMPARE(palette.color(group, QPalette::Accent), palette.color(group, QPalette::Highlight));
#endif
        }
    }

    void installedOverTheDesktopsDarkScheme()
    {
        PN::Ui::installProgramPalette();
        QCOMPARE(differingRoles(QApplication::palette()), QStringList());
        QCOMPARE(differingRoles(QToolTip::palette()), QStringList());

        // A theme change makes Qt resolve the application's palette against
        // the desktop's anew: no role of the desktop's comes through.
        QWindowSystemInterface::handleThemeChange();
        QCoreApplication::processEvents();
        QCOMPARE(differingRoles(QApplication::palette()), QStringList());
    }

    void keptWhenTheDesktopReplacesIt()
    {
        PN::Ui::installProgramPalette();
        QLabel shown(QStringLiteral("shown"));
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));

        // As KDE Plasma's theme does at a colour scheme change: its scheme's
        // palette becomes the application's.
        QApplication::setPalette(m_desktopPalette);
        QCOMPARE(differingRoles(QApplication::palette()), QStringList());
        QCOMPARE(shown.palette().color(QPalette::WindowText), QColor(Qt::black));
        QLabel openedAfter(QStringLiteral("opened after"));
        QCOMPARE(differingRoles(openedAfter.palette()), QStringList());

        // Installing it again changes nothing, and it is held a second time.
        PN::Ui::installProgramPalette();
        QApplication::setPalette(m_desktopPalette);
        QCOMPARE(differingRoles(QApplication::palette()), QStringList());
    }

private:
    QPalette m_desktopPalette;
};

QTEST_MAIN(TestProgramPalette)
#include "test_program_palette.moc"
