// GTK before any Qt header: Qt's "signals" macro clashes with GLib's headers.
#include <gtk/gtk.h>

#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/helpers/win_util/MonitorGeometries.h"
#include "ui/windows/helpers/win_util/WidgetToolTip.h"

#include "support/LogCapture.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

class TestWinUtil : public QObject
{
    Q_OBJECT

private slots:
    void styleClassesAccumulate()
    {
        QWidget widget;
        QVERIFY(!CWinUtil::hasStyleClass(&widget, QStringLiteral("row")));
        CWinUtil::addStyleClass(&widget, QStringLiteral("row"));
        CWinUtil::addStyleClass(&widget, QStringLiteral("row"));
        CWinUtil::addStyleClass(&widget, QStringLiteral("dark"));
        QCOMPARE(widget.property("StyleClass").toStringList(),
                 QStringList({QStringLiteral("row"), QStringLiteral("row"), QStringLiteral("dark")}));
        QVERIFY(CWinUtil::hasStyleClass(&widget, QStringLiteral("row")));
        QVERIFY(!CWinUtil::hasStyleClass(&widget, QStringLiteral("Row")));
    }

    void stylePropertyAppliesAtOnce()
    {
        QLabel label(QStringLiteral("text"));
        label.setStyleSheet(QStringLiteral("QLabel { color: #000000; } QLabel[selected=\"true\"] { color: #cf5050; }"));
        label.ensurePolished();
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(QStringLiteral("#000000")));

        // Without a re-polish the rule on the property is not applied.
        label.setProperty("selected", true);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(QStringLiteral("#000000")));

        CWinUtil::setStyleProperty(&label, "selected", true);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(QStringLiteral("#cf5050")));
        CWinUtil::setStyleProperty(&label, "selected", false);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(QStringLiteral("#000000")));
    }

    void popupFlagsAddToolAndStayOnTop()
    {
        QWidget widget(nullptr, Qt::FramelessWindowHint);
        CWinUtil::setDropShadowPopup(&widget);
        QVERIFY(widget.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(widget.windowFlags().testFlag(Qt::Tool));
        QVERIFY(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void adjustParentLayoutGrowsAncestorsUpToTheWindow()
    {
        QWidget window;
        auto* outer = new QWidget(&window);
        auto* inner = new QWidget(outer);
        auto* layout = new QVBoxLayout(inner);
        auto* label = new QLabel(QStringLiteral("short"), inner);
        layout->addWidget(label);
        new QVBoxLayout(outer);
        outer->layout()->addWidget(inner);
        new QVBoxLayout(&window);
        window.layout()->addWidget(outer);
        window.adjustSize();
        const int before = window.width();

        label->setText(QString(200, QLatin1Char('x')));
        CWinUtil::adjustParentLayout(label);
        QVERIFY(inner->width() > before);
        QVERIFY(window.width() > before);

        // A top-level widget has no parent to adjust.
        QWidget alone;
        alone.resize(10, 10);
        CWinUtil::adjustParentLayout(&alone);
        QCOMPARE(alone.size(), QSize(10, 10));
    }

    void fadeOutEndsTransparent()
    {
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QPropertyAnimation* animation = CWinUtil::createFadeOutAnimation(&widget);
        QCOMPARE(animation->parent(), &widget);
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        QCOMPARE(animation->duration(), 600);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutQuad);
        QSignalSpy finished(animation, &QAbstractAnimation::finished);
        animation->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(widget.windowOpacity() < 0.01);
    }

    void synthesizedClickReleasesLater()
    {
        QPushButton button(QStringLiteral("Go"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        CWinUtil::simulateMouseClick(&button);
        QVERIFY(button.isDown());
        QCOMPARE(clicked.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);
        QVERIFY(!button.isDown());

        // Destroyed before the release: nothing is sent to it.
        auto* doomed = new QPushButton(QStringLiteral("Gone"));
        CWinUtil::simulateMouseClick(doomed);
        delete doomed;
        QTest::qWait(200);
    }

    void circleMaskOfTwoByTwo()
    {
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(qRgba(10, 20, 30, 255));
        CWinUtil::makeCircleMask(image);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                QCOMPARE(image.pixel(x, y), qRgba(10, 20, 30, 200));   // pi / 4 of the square
    }

    void circleMaskOfLargeImage()
    {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(qRgba(64, 160, 107, 255));
        CWinUtil::makeCircleMask(image);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(99, 99)), 0);
        QCOMPARE(qAlpha(image.pixel(50, 50)), 255);
        QCOMPARE(qAlpha(image.pixel(49, 49)), 255);
        // The four quadrants mirror each other, and the colour channels stay.
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 50; ++x) {
                const QRgb p = image.pixel(x, y);
                QCOMPARE(image.pixel(99 - x, y), p);
                QCOMPARE(image.pixel(x, 99 - y), p);
                QCOMPARE(qRed(p), 64);
                QCOMPARE(qGreen(p), 160);
                QCOMPARE(qBlue(p), 107);
            }
        }
        // The total opacity is the disc's area.
        double total = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                total += qAlpha(image.pixel(x, y)) / 255.0;
        QVERIFY2(std::abs(total - M_PI * 50 * 50) < 5, qPrintable(QString::number(total)));
    }

    void circleMaskOfOddWidth()
    {
        // w = 3, r = 1.5: the middle row and column take the values of the squares at offset 0.
        QImage image(3, 3, QImage::Format_ARGB32);
        image.fill(qRgba(1, 2, 3, 255));
        CWinUtil::makeCircleMask(image);
        // Square (0,0): every corner within 1.5 -> opaque. Square (1,1): corner (1,1) inside,
        // (2,1), (1,2) and (2,2) outside -> partial. Square (1,0): corners (1,0), (1,1) inside,
        // (2,0), (2,1) outside -> partial.
        QCOMPARE(qAlpha(image.pixel(1, 1)), 255);
        const int corner = qAlpha(image.pixel(0, 0));
        const int side = qAlpha(image.pixel(1, 0));
        QVERIFY(corner > 0 && corner < side && side < 255);
        // Exact coverage: corner square from x = 1 to sqrt(1.25): area of disc in [1,2]x[1,2].
        auto F = [](double x) { const double r2 = 2.25; return 0.5 * (x * std::sqrt(r2 - x * x) + r2 * std::asin(x / 1.5)); };
        const double cornerCoverage = F(std::sqrt(1.25)) - F(1.0) - 1.0 * (std::sqrt(1.25) - 1.0);
        QCOMPARE(corner, qRound(cornerCoverage * 255));
        const double sideCoverage = (std::sqrt(1.25) - 1.0) + F(1.5) - F(std::sqrt(1.25));
        QCOMPARE(side, qRound(sideCoverage * 255));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                QCOMPARE(image.pixel(2 - x, y), image.pixel(x, y));
                QCOMPARE(image.pixel(x, 2 - y), image.pixel(x, y));
            }
    }

    void circleMaskConvertsPremultipliedImages()
    {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(200, 100, 50, 255));
        CWinUtil::makeCircleMask(image);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(qRed(image.pixel(0, 0)), 200);
    }

    void childWidgetsDepthFirst()
    {
        QWidget root;
        auto* a = new QWidget(&root);
        a->setObjectName(QStringLiteral("a"));
        auto* a1 = new QWidget(a);
        a1->setObjectName(QStringLiteral("a1"));
        new QObject(a);   // not a widget: skipped
        auto* a2 = new QWidget(a);
        a2->setObjectName(QStringLiteral("a2"));
        auto* b = new QWidget(&root);
        b->setObjectName(QStringLiteral("b"));
        QStringList seen;
        CWinUtil::forEachChildWidget(&root, [&](QWidget* w) { seen.append(w->objectName()); });
        QCOMPARE(seen, QStringList({QStringLiteral("a"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b")}));
    }

    void labelFitsItsText()
    {
        QLabel label(QStringLiteral("Start Tracking"));
        CWinUtil::fitLabelWidthToText(&label);
        QCOMPARE(label.minimumWidth(), QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Start Tracking")));
        QCOMPARE(label.maximumWidth(), label.minimumWidth());
    }

    void fitRectIntoPrimaryScreen_data()
    {
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("inside") << QRect(a.left() + 10, a.top() + 20, 100, 50) << QPoint(a.left() + 10, a.top() + 20);
        QTest::newRow("over the right") << QRect(a.right() - 50, a.top() + 5, 100, 50)
                                        << QPoint(a.right() - 99, a.top() + 5);
        QTest::newRow("over the bottom") << QRect(a.left() + 5, a.bottom() - 10, 100, 50)
                                         << QPoint(a.left() + 5, a.bottom() - 49);
        QTest::newRow("left and top") << QRect(a.left() - 30, a.top() - 40, 100, 50) << a.topLeft();
        // Larger than the area: right and bottom win over left and top.
        QTest::newRow("larger") << QRect(a.left() - 10, a.top() - 10, a.width() + 100, a.height() + 100)
                                << QPoint(a.right() - (a.width() + 99), a.bottom() - (a.height() + 99));
    }

    void fitRectIntoPrimaryScreen()
    {
        QFETCH(QRect, rect);
        QFETCH(QPoint, expected);
        QCOMPARE(CWinUtil::fitRectIntoPrimaryScreen(rect), expected);
    }

    void windowLogNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("param");
        QTest::addColumn<QString>("name");
        QTest::newRow("0 null") << 0 << QVariant() << "main window";
        QTest::newRow("0 5") << 0 << QVariant(5) << "main window (profile page)";
        QTest::newRow("0 6") << 0 << QVariant(6) << "main window (manual time entry page)";
        QTest::newRow("0 7") << 0 << QVariant(7) << "main window (create project page)";
        QTest::newRow("0 8") << 0 << QVariant(8) << "main window (unknown page)";
        QTest::newRow("0 text") << 0 << QVariant(QStringLiteral("x")) << "main window (unknown page)";
        QTest::newRow("1 null") << 1 << QVariant() << "update activity description dialog";
        QTest::newRow("1 23") << 1 << QVariant(23) << "update activity description dialog at tracking start";
        QTest::newRow("1 24") << 1 << QVariant(24) << "update activity description dialog invoked via hotkey";
        QTest::newRow("1 25") << 1 << QVariant(25) << "update activity description reminder dialog";
        QTest::newRow("1 26") << 1 << QVariant(26)
                              << "update activity description dialog at tracking stop when description empty";
        QTest::newRow("1 99") << 1 << QVariant(99) << "update activity description dialog (unknown reason)";
        QTest::newRow("2") << 2 << QVariant(3) << "update activity description reminder dialog";
        QTest::newRow("3") << 3 << QVariant() << "login dialog";
        QTest::newRow("4") << 4 << QVariant(1) << "tour dialog";
        QTest::newRow("5") << 5 << QVariant() << "review window";
        QTest::newRow("6") << 6 << QVariant() << "system tray window";
        QTest::newRow("7") << 7 << QVariant() << "about dialog";
        QTest::newRow("8") << 8 << QVariant() << "preferences";
        QTest::newRow("9") << 9 << QVariant() << "unknown window";
        QTest::newRow("-1") << -1 << QVariant(5) << "unknown window";
    }

    void windowLogNames()
    {
        QFETCH(int, type);
        QFETCH(QVariant, param);
        QFETCH(QString, name);
        PN::Test::LogCapture log;
        CWinUtil::logWindowEvent(QStringLiteral("Showing"), WindowType(type), param);
        CWinUtil::logWindowEvent(QStringLiteral("Closing"), WindowType(type), param);
        QCOMPARE(log.texts(), QStringList({QStringLiteral("Showing ") + name, QStringLiteral("Closing ") + name}));
        QCOMPARE(log.levelOf(QStringLiteral("Showing ") + name), QxtLogger::InfoLevel);
    }

    void setWidgetToolTipKeepsOneRule()
    {
        QWidget widget;
        widget.setStyleSheet(QStringLiteral("QWidget { color: red; }"));
        const QString text = QStringLiteral("A rather long tool tip text that must wrap over several lines");

        Util::setWidgetToolTip(&widget, text, 150);
        Util::setWidgetToolTip(&widget, text, 150);

        const QString styleSheet = widget.styleSheet();
        QCOMPARE(styleSheet.count(QStringLiteral("QToolTip {")), 1);
        QVERIFY(styleSheet.startsWith(QStringLiteral("QWidget { color: red; }")));
        QCOMPARE(widget.toolTip(), QStringLiteral("<p>%1</p>").arg(text));

        static const QRegularExpression rule(
            QStringLiteral("QToolTip \\{ min-width: (\\d+)px; padding: 3px 3px 3px 3px; \\}$"));
        const QRegularExpressionMatch match = rule.match(styleSheet);
        QVERIFY2(match.hasMatch(), qPrintable(styleSheet));
        const int width = match.captured(1).toInt();
        QVERIFY2(width > 0 && width <= 150, qPrintable(match.captured(1)));
    }

    void setWidgetToolTipTextForms()
    {
        QWidget widget;
        Util::setWidgetToolTip(&widget, QStringLiteral("<p>ready</p>"), 200);
        QCOMPARE(widget.toolTip(), QStringLiteral("<p>ready</p>"));
        const QString styleSheet = widget.styleSheet();

        // An empty text clears the tool tip and leaves the style sheet alone.
        Util::setWidgetToolTip(&widget, QString(), 200);
        QCOMPARE(widget.toolTip(), QString());
        QCOMPARE(widget.styleSheet(), styleSheet);
    }

    void monitorGeometries()
    {
        // No GDK display opened yet: no monitors.
        QVERIFY(PN::System::monitorGeometries().empty());
        QVERIFY(Util::screenGeometries().empty());
        QVERIFY(gtk_init_check(nullptr, nullptr));
        const std::vector<QRect> monitors = PN::System::monitorGeometries();
        QVERIFY(!monitors.empty());
        QCOMPARE(monitors.front().topLeft(), QPoint(0, 0));
        for (const QRect& rect : monitors)
            QVERIFY(rect.width() > 0 && rect.height() > 0);
        // The test display's one screen at ratio 1: logical and device pixels agree.
        const std::vector<QRect> logical = Util::screenGeometries();
        QCOMPARE(logical.size(), monitors.size());
        QCOMPARE(logical.front(), QGuiApplication::primaryScreen()->geometry());
    }

    void promptRestart_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("yes") << QStringLiteral("Yes, Restart Now") << true;
        QTest::newRow("no") << QStringLiteral("No, I'll Do It Later") << false;
    }

    void promptRestart()
    {
        QFETCH(QString, answer);
        QFETCH(bool, restarts);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString restarted = dir.filePath(QStringLiteral("restarted"));
        const QString returned = dir.filePath(QStringLiteral("returned"));
        const QString text = dir.filePath(QStringLiteral("text"));
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PN_WAIT_UNTIL_PENDULO_DIES_HARD"));
        env.insert(QStringLiteral("PN_RESTART_PROBE_OUT"), restarted);
        env.insert(QStringLiteral("PN_RESTART_PROBE_RETURNED"), returned);
        env.insert(QStringLiteral("PN_RESTART_PROBE_TEXT"), text);
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(PN_RESTART_PROBE), {answer});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(readAll(text), QStringLiteral("Scaling changed.\n\nIn order for changes to take effect you need to "
                                               "restart the app.\n\nWould you like to restart it now?"));
        QCOMPARE(readAll(returned), restarts ? QStringLiteral("set") : QStringLiteral("unset"));
        if (restarts)
            QTRY_COMPARE_WITH_TIMEOUT(readAll(restarted), QStringLiteral("1|1"), 30000);   // no arguments
        else
            QVERIFY(!QFile::exists(restarted));
    }

private:
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

QTEST_MAIN(TestWinUtil)
#include "test_win_util.moc"
