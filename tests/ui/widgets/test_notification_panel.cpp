// The sliding notification strip: its timeline, replacement, early close, and
// server messages shown as plain text.
#include "ui/widgets/CNotificationPanel.h"

#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QTest>

namespace {

// A 500 by 300 parent with the panel as its child, so the panel is deleted along with the window
// and must not be deleted by a test.
struct Window
{
    QWidget window;
    CNotificationPanel* panel;
    explicit Window(int height = 80)
    {
        // The resize has to come before the panel is made, because the panel takes its width from
        // the parent once, at construction.
        window.resize(500, 300);
        panel = new CNotificationPanel(&window, height);
        window.show();
    }
};

} // namespace

// The cases drive the panel through its own animation group. A show call starts the group, and
// setCurrentTime then puts it at a chosen point, so slides and waits can be checked without
// sitting through them. Only runsInRealTime lets a whole run go by the clock.
class TestNotificationPanel : public QObject
{
    Q_OBJECT

private slots:
    void startsCollapsedAtParentWidth()
    {
        Window w;
        QCOMPARE(w.panel->size(), QSize(500, 0));
        QCOMPARE(w.panel->c_close->text(), QStringLiteral("\u00d7"));
        QCOMPARE(w.panel->focusPolicy(), Qt::NoFocus);
    }

    // The timeline of a 5000 ms message, stepped by hand.
    void timeline_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("height");
        QTest::newRow("start") << 0 << 0;
        // The slide down takes 250 ms, so 125 ms is half of it: 80 * 125 / 250 = 40.
        QTest::newRow("halfway down") << 125 << 40;
        QTest::newRow("fully down") << 250 << 80;
        QTest::newRow("waiting") << 3000 << 80;
        // The slide of 250 ms and the wait of 5000 ms end at 5250, where the strip still has its
        // full height.
        QTest::newRow("starts up") << 5250 << 80;
        // The slide up takes 200 ms, and 5350 is 100 ms into it: 80 * 100 / 200 = 40.
        QTest::newRow("halfway up") << 5350 << 40;
    }

    void timeline()
    {
        QFETCH(int, time);
        QFETCH(int, height);
        Window w;
        w.panel->showSuccess(QStringLiteral("Project created"), 5000);
        QSequentialAnimationGroup* group = w.panel->animationGroup();
        // 250 down, 5000 waiting and 200 up make 5450. The message time covers the wait alone, not
        // the slides.
        QCOMPARE(group->totalDuration(), 5450);
        // A paused group stays at the time set next instead of moving on with the clock.
        group->pause();
        group->setCurrentTime(time);
        QCOMPARE(w.panel->height(), height);
        QCOMPARE(w.panel->width(), 500);
        QCOMPARE(w.panel->pos(), QPoint(0, 0));
    }

    void goneAtTheEnd()
    {
        Window w;
        w.panel->showError(QStringLiteral("Wrong password"), 5000);
        QSequentialAnimationGroup* group = w.panel->animationGroup();
        // Reaching the total duration ends the group by itself, so no stop call is needed before
        // the state is checked.
        group->setCurrentTime(5450);
        QCOMPARE(group->state(), QAbstractAnimation::Stopped);
        QCOMPARE(w.panel->height(), 0);
        QVERIFY(w.panel->y() <= 0);
    }

    void runsInRealTime()
    {
        Window w;
        w.panel->showSuccess(QStringLiteral("Entry added"), 300);
        // Full height lasts only for the 300 ms wait, from about 250 to 550 ms, and the polling
        // has to catch it there.
        QTRY_COMPARE(w.panel->height(), 80);
        QTRY_COMPARE(w.panel->height(), 0);
        QCOMPARE(w.panel->animationGroup()->state(), QAbstractAnimation::Stopped);
    }

    void secondMessageRestartsFromZero()
    {
        Window w(60);
        w.panel->showSuccess(QStringLiteral("Project created"), 5000);
        QSequentialAnimationGroup* group = w.panel->animationGroup();
        // The group is left running here, since the second message must interrupt a live
        // animation. 1000 ms lies in the wait, so the strip is at its full 60.
        group->setCurrentTime(1000);
        QCOMPARE(w.panel->height(), 60);
        const QString success = w.panel->styleSheet();
        QVERIFY(success.contains(QStringLiteral("#40a06b")));

        w.panel->showError(QStringLiteral("Could not delete the project"), 5000);
        // No events are processed between the call and this check, so the collapse must happen
        // inside showError itself.
        QCOMPARE(w.panel->height(), 0);
        QCOMPARE(w.panel->c_message->text(), QStringLiteral("Could not delete the project"));
        QVERIFY(w.panel->styleSheet().contains(QStringLiteral("#cf5050")));
        QCOMPARE(group->state(), QAbstractAnimation::Running);
        // The group pointer dates from the first message, so the same group is started again. A
        // time below 250 means it is back in the slide down and did not carry on from 1000.
        QVERIFY(group->currentTime() < 250);
        QTRY_COMPARE(w.panel->height(), 60);
    }

    void closeHidesAtOnce()
    {
        Window w;
        w.panel->showSuccess(QStringLiteral("Saved"), 5000);
        QSequentialAnimationGroup* group = w.panel->animationGroup();
        group->pause();
        // 100 of 250 ms gives a height of 32, and after the resume the click meets a strip that is
        // still moving.
        group->setCurrentTime(100);   // still sliding down
        group->resume();
        QTest::mouseClick(w.panel->c_close, Qt::LeftButton);
        QCOMPARE(group->state(), QAbstractAnimation::Stopped);
        QCOMPARE(w.panel->height(), 0);
        QVERIFY(w.panel->y() <= 0);
        w.panel->showSuccess(QStringLiteral("Saved again"), 5000);
        w.panel->hideNow();
        QCOMPARE(w.panel->height(), 0);
    }

    void widthFixedAtConstruction()
    {
        Window w;
        w.window.resize(800, 300);
        w.panel->showSuccess(QStringLiteral("Wider window"), 5000);
        w.panel->animationGroup()->pause();
        // At 250 ms the slide down is complete, so the width is read from a fully shown strip.
        w.panel->animationGroup()->setCurrentTime(250);
        QCOMPARE(w.panel->width(), 500);
    }

    // A message from the server is shown character for character.
    void messageIsPlainText()
    {
        Window w;
        const QString message = QStringLiteral("<b>x</b><a href=\"y\">z</a>");
        w.panel->showError(message, 5000);
        w.panel->animationGroup()->pause();
        w.panel->animationGroup()->setCurrentTime(1000);
        QCOMPARE(w.panel->c_message->textFormat(), Qt::PlainText);
        QCOMPARE(w.panel->c_message->text(), message);
        // What is painted is the characters themselves, not bold "x" and a link "z".
        auto render = [&](Qt::TextFormat format) {
            // The reference label copies the parent, name, font, alignment and geometry of the
            // real one, so that the text format is the only thing left to make the images differ.
            QLabel label(message, w.panel);
            label.setObjectName(QStringLiteral("c_message"));
            label.setTextFormat(format);
            label.setFont(w.panel->c_message->font());
            label.setAlignment(w.panel->c_message->alignment());
            label.setWordWrap(true);
            label.setGeometry(w.panel->c_message->geometry());
            label.ensurePolished();
            return label.grab().toImage();
        };
        const QImage shown = w.panel->c_message->grab().toImage();
        QCOMPARE(shown, render(Qt::PlainText));
        // This gives the comparison above its meaning: the two formats do paint differently for
        // this message.
        QVERIFY(shown != render(Qt::RichText));
    }
};

QTEST_MAIN(TestNotificationPanel)
#include "test_notification_panel.moc"
