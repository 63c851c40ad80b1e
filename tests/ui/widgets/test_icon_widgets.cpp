// Custom panels, stacked widgets, icons, sidebar buttons and the cached renderer.
#include "IconFiles.h"
#include "XPointer.h"
#include "ui/widgets/CAdaptiveStackedWidget.h"
#include "ui/widgets/CCachedSvgRenderer.h"
#include "ui/widgets/CCustomWidget.h"
#include "ui/widgets/CSidebarButton.h"
#include "ui/widgets/CUniversalIconWidget.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QToolTip>

using namespace PN::Test;

namespace {
// A panel class of its own without the custom widget's painting.
class CPlainPanel : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
} // namespace

// Rendering tests read pixels from grabbed or loaded images, and the sidebar tests drive a shown
// window with the real pointer. The expected pixmap sizes hold for a screen of pixel ratio 1.
class TestIconWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs after the tests that never touch the pointer too, so the whole class needs xdotool and
    // an X display.
    void cleanup() { QVERIFY(parkPointer()); }

    void customWidgetPaintsStyleSheetBackground()
    {
        QWidget window;
        // The rule selects by object name, so both panels below get the same name and differ only
        // in their class.
        window.setStyleSheet(QStringLiteral("#c_panel { background: #cf5050; }"));
        auto* panel = new CCustomWidget(&window);
        panel->setObjectName(QStringLiteral("c_panel"));
        panel->setGeometry(0, 0, 40, 30);
        // A panel class without that painting ignores the same rule.
        auto* plain = new CPlainPanel(&window);
        plain->setObjectName(QStringLiteral("c_panel"));
        plain->setGeometry(50, 0, 40, 30);
        window.resize(100, 40);
        // grab() paints the window into a pixmap without showing it, so no wait for exposure is
        // needed.
        const QImage image = window.grab().toImage();
        // (20, 15) is the middle of the first panel, and (70, 15) the middle of the second, which
        // starts at x 50.
        QCOMPARE(image.pixelColor(20, 15), QColor(0xcf, 0x50, 0x50));
        QVERIFY(image.pixelColor(70, 15) != QColor(0xcf, 0x50, 0x50));
    }

    void adaptiveStackedWidgetFollowsCurrentPage()
    {
        CAdaptiveStackedWidget stack;
        // With no page there is nothing to follow. QSize(-1, -1) is Qt's invalid size, meaning no
        // recommendation.
        QCOMPARE(stack.sizeHint(), QSize(-1, -1));
        QCOMPARE(stack.minimumSizeHint(), QSize(-1, -1));
        auto* small = new QWidget;
        small->setMinimumSize(20, 10);
        auto* large = new QWidget;
        // Far larger than the other page. A plain QStackedWidget takes the largest of its pages as
        // its hint, so this page would show through while the small one is current.
        large->setMinimumSize(400, 300);
        auto* smallLayout = new QVBoxLayout(small);
        smallLayout->addWidget(new QLabel(QStringLiteral("small")));
        // The stack takes ownership of both pages here, as they were created without a parent.
        stack.addWidget(small);
        stack.addWidget(large);
        stack.setCurrentWidget(small);
        QCOMPARE(stack.sizeHint(), small->sizeHint());
        QCOMPARE(stack.minimumSizeHint(), small->minimumSizeHint());
        stack.setCurrentWidget(large);
        QCOMPARE(stack.sizeHint(), large->sizeHint());
    }

    void iconLoadsSvgInAnyCaseAndKeepsImageOnFailure()
    {
        QTemporaryDir dir;
        const QString upper = writeSquareSvg(QDir(dir.path()), QStringLiteral("square.SVG"));
        CUniversalIconWidget icon;
        icon.setFixedSize(16, 16);
        icon.load(upper);
        QCOMPARE(icon.pixmap().size(), QSize(16, 16));
        // The last pixel of the 16 by 16 image, so a render that stops short of the edge would
        // fail.
        QCOMPARE(icon.pixmap().toImage().pixelColor(15, 15), QColor(0x40, 0xa0, 0x6b));
        // The key changes when the pixmap is replaced. Finding it the same after a missing SVG, a
        // missing PNG and an empty path shows that the old image was kept.
        const qint64 key = icon.pixmap().cacheKey();
        icon.load(dir.filePath(QStringLiteral("missing.svg")));
        icon.load(dir.filePath(QStringLiteral("missing.png")));
        icon.load(QString());
        QCOMPARE(icon.pixmap().cacheKey(), key);

        const QString png = writePng(QDir(dir.path()), QStringLiteral("avatar.png"), QSize(8, 8), Qt::red);
        icon.load(png);
        // A bitmap keeps its own 8 by 8 pixels and is stretched only when painted, as the grab of
        // the 16 by 16 widget shows.
        QCOMPARE(icon.pixmap().size(), QSize(8, 8));
        QCOMPARE(icon.grab().toImage().pixelColor(15, 15), QColor(Qt::red));   // drawn over the whole widget
    }

    void sidebarCaptionElidesAccessibleNameWhole()
    {
        CSidebarButton button;
        QCOMPARE(button.objectName(), QStringLiteral("c_sidebarButton"));
        button.resize(80, 70);
        const QString caption = QStringLiteral("Manual Time Entries and More");
        button.setTextElideMode(Qt::ElideRight);
        button.setText(caption);
        // U+2026 is the ellipsis, which ElideRight puts at the end of the shortened text.
        QVERIFY(button.caption()->text().endsWith(QChar(0x2026)));
        QVERIFY(button.caption()->text().length() < caption.length());
        // The caption may use 70 of the button's 80 pixels in width.
        QVERIFY(button.caption()->fontMetrics().horizontalAdvance(button.caption()->text()) <= 70);
        QCOMPARE(button.accessibleName(), caption);
        // The whole text must come back without another setText(), so the button has to keep it
        // apart from what the label shows.
        button.setTextElideMode(Qt::ElideNone);
        QCOMPARE(button.caption()->text(), caption);
    }

    void sidebarOpacityDropsEffectWhenOpaque()
    {
        CSidebarButton button;
        QVERIFY(!button.graphicsEffect());
        QCOMPARE(button.opacity(), 1.0);
        // Set by property name, the way a style sheet's qproperty-opacity reaches it.
        button.setProperty("opacity", 0.5);
        QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(button.graphicsEffect()));
        QCOMPARE(button.opacity(), 0.5);
        // Close enough to 1 to count as opaque, so the effect is removed and not kept at 0.995.
        button.setProperty("opacity", 0.995);
        QVERIFY(!button.graphicsEffect());
        button.setOpacity(0.53);
        button.setOpacity(1.0);
        QVERIFY(!button.graphicsEffect());
        QCOMPARE(button.opacity(), 1.0);
    }

    // The main window's style sheet drives the opacity through the re-polish.
    void styleSheetDrivesOpacityFromState()
    {
        QWidget window;
        // The two rules with property selectors are more specific than the first and win when they
        // match. An idle button gets 0.53, a hovered one 0.8, and a selected one 1.0 whether
        // hovered or not.
        window.setStyleSheet(QStringLiteral(
            "#c_sidebarButton { qproperty-opacity: 0.53; }"
            "#c_sidebarButton[hover=\"true\"][selected=\"false\"] { qproperty-opacity: 0.8; }"
            "#c_sidebarButton[selected=\"true\"] { qproperty-opacity: 1.0; }"));
        auto* button = new CSidebarButton(&window);
        button->setGeometry(10, 10, 80, 70);
        window.resize(200, 200);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The qproperty value is applied when the button is polished, so it is awaited.
        QTRY_COMPARE(button->opacity(), 0.53);

        QSignalSpy clicked(button, &CSidebarButton::clicked);
        QVERIFY(movePointerToCentre(button));
        QTRY_VERIFY(button->property("hover").toBool());
        QTRY_COMPARE(button->opacity(), 0.8);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        QVERIFY(clickButton(3));   // the right button does nothing
        // There is no change to await after a right click, so a fixed pause gives a wrong reaction
        // time to appear.
        QTest::qWait(100);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!button->property("selected").toBool());

        QVERIFY(clickButton(1));
        QTRY_COMPARE(clicked.count(), 1);
        QVERIFY(button->property("selected").toBool());
        // Selecting brings the opacity to 1.0, which drops the effect altogether.
        QTRY_VERIFY(!button->graphicsEffect());

        // Still in the window, but clear of the button, which ends at x 89 and y 79.
        QVERIFY(movePointer(window.mapToGlobal(QPoint(150, 150))));
        QTRY_VERIFY(!button->property("hover").toBool());
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        // Selected: hover is still set, but the cursor stays an arrow.
        QVERIFY(movePointerToCentre(button));
        QTRY_VERIFY(button->property("hover").toBool());
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        // The pointer is still over the button, so it falls back to the hover value 0.8 and not to
        // the idle 0.53.
        button->deselect();
        QTRY_COMPARE(button->opacity(), 0.8);
    }

    void captionTooltipShowsAtOnce()
    {
        QWidget window;
        auto* button = new CSidebarButton(&window);
        button->setGeometry(10, 10, 100, 90);
        button->setText(QStringLiteral("Projects"));
        button->setToolTip(QStringLiteral("All your projects"));
        window.resize(200, 200);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The caption is a child widget lying over the button, yet the tooltip set on the button
        // must appear there too.
        QVERIFY(movePointerToCentre(button->caption()));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("All your projects"));
    }

    void cachedRendererRendersOnceAndHoldsItsLimit()
    {
        QTemporaryDir dir;
        CCachedSvgRenderer renderer(writeSquareSvg(QDir(dir.path()), QStringLiteral("border.svg")), 10);
        // It only gives the painter a device of ratio 1. Nothing is drawn on it, so it can be
        // smaller than the pixmaps asked for.
        QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        const QPixmap first = renderer.pixmap(&painter, 200, 30);
        QCOMPARE(first.size(), QSize(200, 30));
        QCOMPARE(first.toImage().pixelColor(199, 29), QColor(0x40, 0xa0, 0x6b));
        // The same size again must come from the cache and leave the render count at 1.
        renderer.pixmap(&painter, 200, 30);
        QCOMPARE(renderer.renderCount(), 1);
        // Eleven new widths after the first make 12 renders. The cache holds 10, so two entries
        // have been dropped by the end.
        for (int width = 201; width <= 211; ++width)
            renderer.pixmap(&painter, width, 30);
        QCOMPARE(renderer.renderCount(), 12);
        QCOMPARE(renderer.cachedCount(), 10);
    }
};

QTEST_MAIN(TestIconWidgets)
#include "test_icon_widgets.moc"
