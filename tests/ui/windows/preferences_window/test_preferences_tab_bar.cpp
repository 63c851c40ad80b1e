// The painted tab bar of the preferences window and its compiled-in images.
#include "ui/windows/preferences_window/CPreferencesTabBar.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QTest>

namespace {

QString icon(int index)
{
    return QStringLiteral(":/res/images/preferences_window/%1.svg").arg(index);
}

// Pixels of the icon area that differ from the tile's background.
int inkInIconArea(const QImage& image, const QRect& tab)
{
    const QRect area(tab.center().x() - 13, tab.top() + 6, 26, 26);
    const QColor background = image.pixelColor(tab.left() + 3, tab.top() + 40);
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue());
        }
    return ink;
}

} // namespace

class TestPreferencesTabBar : public QObject
{
    Q_OBJECT

private slots:
    void imagesAreCompiledIn()
    {
        for (int i = 1; i <= 6; ++i) {
            QImageReader reader(icon(i));
            QVERIFY2(reader.canRead(), qPrintable(icon(i)));
            QCOMPARE(reader.size(), QSize(26, 26));
        }
        const QImage warning(QStringLiteral(":/res/images/preferences_window/warning-icon@2x.png"));
        QCOMPARE(warning.size(), QSize(30, 28));
        // Orange in the middle of the triangle's side, transparent in the corner.
        QCOMPARE(warning.pixelColor(0, 0).alpha(), 0);
        QVERIFY(warning.pixelColor(8, 22).red() > 200);
    }

    void tabSizes()
    {
        CPreferencesTabWidget widget;
        auto* bar = dynamic_cast<CPreferencesTabBar*>(widget.tabBar());
        QVERIFY(bar);
        QFont font = bar->font();
        font.setPixelSize(12);
        bar->setFont(font);
        widget.addTab(new QWidget, QStringLiteral("Other"));
        widget.addTab(new QWidget, QStringLiteral("Tracking Sources and Other Things"));
        QCOMPARE(bar->tabSizeHint(0), QSize(65, 50));
        const int wide = QFontMetrics(font).boundingRect(QStringLiteral("Tracking Sources and Other Things")).width();
        QVERIFY(wide + 15 > 65);
        QCOMPARE(bar->tabSizeHint(1), QSize(wide + 15, 50));
    }

    void disabledTabsAreFaded()
    {
        CPreferencesTabWidget widget;
        widget.setIconSize(QSize(26, 26));
        widget.addTab(new QWidget, QIcon(icon(1)), QStringLiteral("General"));
        widget.addTab(new QWidget, QIcon(icon(5)), QStringLiteral("Shortcuts"));
        widget.addTab(new QWidget, QStringLiteral("Plain"));
        widget.resize(400, 200);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTabBar* bar = widget.tabBar();

        QImage enabled = bar->grab().toImage();
        const int full = inkInIconArea(enabled, bar->tabRect(1));
        QVERIFY(full > 0);
        // Without an icon the top of the tile stays empty.
        QCOMPARE(inkInIconArea(enabled, bar->tabRect(2)), 0);

        widget.setTabEnabled(1, false);
        const int faded = inkInIconArea(bar->grab().toImage(), bar->tabRect(1));
        QVERIFY2(faded > 0 && faded < full / 2, qPrintable(QStringLiteral("%1 of %2").arg(faded).arg(full)));
        widget.setTabEnabled(1, true);
        QCOMPARE(inkInIconArea(bar->grab().toImage(), bar->tabRect(1)), full);
    }
};

QTEST_MAIN(TestPreferencesTabBar)
#include "test_preferences_tab_bar.moc"
