// The limited, cleaned text edit (pasting through the X clipboard) and the
// hours-and-minutes duration edit.
#include "ui/widgets/CDurationEdit.h"
#include "ui/widgets/CTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Puts text on the X clipboard and waits until it is there.
bool copyToClipboard(const QString& text)
{
    QApplication::clipboard()->setText(text);
    // Processes events until the text reads back, for at most 5 seconds. Callers verify the
    // result, so that a test stops here rather than pasting older contents.
    return QTest::qWaitFor([&] { return QApplication::clipboard()->text() == text; }, 5000);
}

// Adding the child to the layout makes the window its parent and owner. The child must therefore
// come from new, and it lives only as long as this object.
struct Window
{
    QWidget window;
    explicit Window(QWidget* child)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(child);
        window.resize(300, 120);
        window.show();
        window.activateWindow();
    }
};

} // namespace

// The text edit cases set options by property name and then type or paste. The duration edit cases
// check that the line edit's text, minutes() and the spin box value tell the same story after a
// key, a step, a wheel turn or a direct call.
class TestTextEdits : public QObject
{
    Q_OBJECT

private slots:
    void singleLineRefusesReturnAndJoinsPastedLines()
    {
        auto* edit = new CTextEdit;
        edit->setProperty("singleLineMode", true);
        Window w(edit);
        // Keyboard focus takes effect only in an active window, so this wait comes before setFocus
        // and the typed keys.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Call"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Key_Enter is the one on the keypad, and it must be refused just like Return.
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(edit->toPlainText(), QStringLiteral("Call"));

        edit->clear();
        // The CR LF pair counts as one line break and gives one blank, the same as the lone LF
        // after it.
        QVERIFY(copyToClipboard(QStringLiteral("one\r\ntwo\nthree")));
        edit->paste();
        QCOMPARE(edit->toPlainText(), QStringLiteral("one two three"));
    }

    void pasteCleaning_data()
    {
        QTest::addColumn<bool>("singleLine");
        QTest::addColumn<bool>("tabChangesFocus");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        // Vertical tab, backspace and form feed each become one blank, so the text keeps its
        // length.
        QTest::newRow("control characters") << false << false << QStringLiteral("a\vb\bc\fd") << "a b c d";
        QTest::newRow("lines kept in multi-line") << false << false << QStringLiteral("a\nb") << "a\nb";
        QTest::newRow("tab kept") << false << false << QStringLiteral("a\tb") << "a\tb";
        // Differs from the row above only in tabChangesFocus: where Tab moves the focus, a pasted
        // tab becomes a blank.
        QTest::newRow("tab as blank") << false << true << QStringLiteral("a\tb") << "a b";
        // Single-line mode joins at CR LF but leaves a CR that stands alone, so only the second
        // break turns into a blank.
        QTest::newRow("lone CR kept") << true << false << QStringLiteral("a\rb\r\nc") << "a\rb c";
    }

    void pasteCleaning()
    {
        QFETCH(bool, singleLine);
        QFETCH(bool, tabChangesFocus);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        CTextEdit edit;
        edit.setProperty("singleLineMode", singleLine);
        edit.setTabChangesFocus(tabChangesFocus);
        QVERIFY(copyToClipboard(pasted));
        edit.paste();
        // A lone CR becomes a paragraph break in the document; it reads back as a line break.
        QString text = edit.toPlainText();
        // Only a row that expects a CR is mapped back, so the multi-line row still has to show a
        // real line feed.
        if (expected.contains(QLatin1Char('\r')))
            text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QCOMPARE(text, expected);
    }

    void lengthLimit()
    {
        auto* edit = new CTextEdit;
        // Starting from 510 characters leaves room for exactly two more, which the typed and the
        // pasted text below both overrun.
        edit->setProperty("maxLength", 512);
        Window w(edit);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        edit->setFocus();
        edit->setPlainText(QString(510, QLatin1Char('a')));
        // setPlainText leaves the cursor at the start, and the keys have to go in at the end.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral("bcd"));
        // "b" and "c" fill the text to 512, and "d" is refused.
        QCOMPARE(edit->toPlainText(), QString(510, QLatin1Char('a')) + QStringLiteral("bc"));
        // The refused key left no undo step behind: one undo takes the "c" away.
        edit->undo();
        // "b" stays, so the two accepted keys are separate undo steps.
        QCOMPARE(edit->toPlainText(), QString(510, QLatin1Char('a')) + QStringLiteral("b"));

        edit->setPlainText(QString(510, QLatin1Char('a')));
        edit->moveCursor(QTextCursor::End);
        QVERIFY(copyToClipboard(QStringLiteral("0123456789")));
        edit->paste();
        // A paste that is too long is cut to the room left, not refused: two of the ten digits go
        // in.
        QCOMPARE(edit->toPlainText(), QString(510, QLatin1Char('a')) + QStringLiteral("01"));

        // A replaced selection makes room.
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(0);
        // Selecting 5 of 512 characters leaves 507 that stay, so five of the pasted digits fit.
        // The clipboard still holds the ten digits from the earlier copy.
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        edit->paste();
        QCOMPARE(edit->toPlainText().length(), 512);
        QVERIFY(edit->toPlainText().startsWith(QStringLiteral("01234aaa")));
    }

    void growsWithItsDocument()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new CTextEdit;
        edit->setProperty("growVertically", true);
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
        layout->addWidget(edit);
        window.resize(200, 100);
        window.show();
        // Wrapping depends on the width the layout gives the edit, so heights are compared only
        // once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setPlainText(QStringLiteral("one line"));
        const int oneLine = edit->height();
        // The edit raises its minimum height along with its height, which keeps the layout from
        // squeezing it.
        QCOMPARE(edit->minimumHeight(), oneLine);
        edit->setPlainText(QStringLiteral("a much longer text that wraps over several lines in this narrow edit"));
        // Read straight after setPlainText with no events processed between, so the height has to
        // follow the text at once.
        QVERIFY(edit->height() > oneLine);
        const int wrapped = edit->height();
        // The same text but for its first letter, wrapping to as many lines: a change that needs
        // no more room must not make the edit grow again.
        edit->setPlainText(QStringLiteral("b much longer text that wraps over several lines in this narrow edit"));
        QCOMPARE(edit->height(), wrapped);
    }

    void placeholderInItsColour()
    {
        auto* edit = new CTextEdit;
        edit->setPlaceholderText(QStringLiteral("What are you working on?"));
        edit->setProperty("placeholderTextColor", QColor(0xcf, 0x50, 0x50));
        Window w(edit);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        auto countRed = [&] {
            const QImage image = edit->viewport()->grab().toImage();
            int red = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The colour set above is 207, 80, 80 and passes these limits, while black
                    // text or a white background does not.
                    red += (c.red() > 150 && c.green() < 120 && c.blue() < 120) ? 1 : 0;
                }
            return red;
        };
        // The exact count depends on the font and its smoothing, so only a lower bound is checked.
        QVERIFY(countRed() > 20);
        edit->setPlainText(QStringLiteral("x"));
        QCOMPARE(countRed(), 0);
    }

    // Keys at a cursor position, and the text shown afterwards.
    void durationKeys_data()
    {
        QTest::addColumn<int>("minutes");
        // Counted in the text "hh:mm": 0 and 1 stand in the hours, 2 is just before the colon, and
        // 3 to 5 are in the minutes. An arrow key moves the part at the cursor by 1, a page key by
        // 10.
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("keys");   // printable text, or one of "up", "down", "pgup", "pgdown"
        QTest::addColumn<QString>("expected");
        QTest::newRow("up in hours") << 0 << 0 << "up" << "01:00";
        QTest::newRow("up in hours at 1") << 0 << 1 << "up" << "01:00";
        QTest::newRow("up in minutes") << 0 << 4 << "up" << "00:01";
        // 65 minutes is 01:05, and one minute less is 01:04.
        QTest::newRow("down in minutes") << 65 << 3 << "down" << "01:04";
        QTest::newRow("page up in hours") << 0 << 0 << "pgup" << "10:00";
        QTest::newRow("page up in minutes") << 0 << 5 << "pgup" << "00:10";
        // 5 - 10 would fall below zero, so the value stops at the minimum instead of ignoring the
        // key.
        QTest::newRow("page down clamped to minimum") << 5 << 4 << "pgdown" << "00:00";
        // 23:30 plus an hour would be 24:30, which is clamped to 23:59 and does not wrap round to
        // the next day.
        QTest::newRow("up clamped to maximum") << 23 * 60 + 30 << 0 << "up" << "23:59";
        // A typed digit replaces the one after the cursor, so the text keeps its five characters.
        QTest::newRow("typing 1 at 0") << 0 << 0 << "1" << "10:00";
        // The cursor moves on after each digit: "4" lands in the tens of the minutes and "5" in
        // the units.
        QTest::newRow("typing over the minutes") << 0 << 3 << "45" << "00:45";
        // "2" gives 20:00. "5" would then make 25:00, so that key alone is dropped and the first
        // one stays.
        QTest::newRow("typing 2 then 5 in hours refused above 23") << 0 << 0 << "25" << "20:00";
        QTest::newRow("a letter refused") << 61 << 4 << "x" << "01:01";
        QTest::newRow("the colon refused") << 61 << 2 << ":" << "01:01";
        // A digit typed in front of the colon neither replaces it nor skips over it to the
        // minutes.
        QTest::newRow("a digit over the colon refused") << 61 << 2 << "3" << "01:01";
    }

    void durationKeys()
    {
        QFETCH(int, minutes);
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        auto* edit = new CDurationEdit;
        Window w(edit);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        edit->setFocus();
        // Focus given to the frame is passed on to the line edit, and the keys below are sent
        // there.
        QTRY_VERIFY(edit->lineEdit()->hasFocus());
        edit->setMinutes(minutes);
        // The cursor is placed after the value, because writing new text to a line edit can move
        // it.
        edit->lineEdit()->setCursorPosition(cursor);
        const QMap<QString, Qt::Key> named{{QStringLiteral("up"), Qt::Key_Up},
                                           {QStringLiteral("down"), Qt::Key_Down},
                                           {QStringLiteral("pgup"), Qt::Key_PageUp},
                                           {QStringLiteral("pgdown"), Qt::Key_PageDown}};
        if (named.contains(keys))
            QTest::keyClick(edit->lineEdit(), named.value(keys));
        else
            QTest::keyClicks(edit->lineEdit(), keys);
        QCOMPARE(edit->lineEdit()->text(), expected);
        // The expected text also supplies the expected number: "01:04" reads as 1 * 60 + 4 = 64.
        const QTime shown = QTime::fromString(expected, QStringLiteral("hh:mm"));
        QCOMPARE(edit->minutes(), shown.hour() * 60 + shown.minute());
        QCOMPARE(edit->time(), shown);
    }

    void durationValueAndBounds()
    {
        CDurationEdit edit;
        QCOMPARE(edit.lineEdit()->text(), QStringLiteral("00:00"));
        QSignalSpy changed(&edit, &CDurationEdit::durationChanged);
        edit.setMinutes(2000);
        QCOMPARE(edit.lineEdit()->text(), QStringLiteral("23:59"));
        // 2000 is clamped to the last minute of the day, 23 * 60 + 59 = 1439.
        QCOMPARE(edit.minutes(), 1439);
        // One call gives one signal, even though the value was clamped on the way.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(edit.spinBox()->value(), 1439);

        CDurationEdit bounded;
        // The value starts at 0, so raising the minimum lifts it to 15 at once.
        bounded.setMinimumMinutes(15);
        QCOMPARE(bounded.lineEdit()->text(), QStringLiteral("00:15"));
        QCOMPARE(bounded.minutes(), 15);
        bounded.setMaximumMinutes(120);
        // 5:00 is 300 minutes, above the maximum of 120, so setTime keeps to the same bounds as
        // setMinutes.
        bounded.setTime(QTime(5, 0));
        QCOMPARE(bounded.lineEdit()->text(), QStringLiteral("02:00"));
        QCOMPARE(bounded.spinBox()->maximum(), 120);
    }

    void keysOnTheFrameReachTheEdit()
    {
        auto* edit = new CDurationEdit;
        Window w(edit);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        edit->lineEdit()->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_Up);   // sent to the frame itself
        // Polled, so the key may reach the line edit in a later turn of the event loop.
        QTRY_COMPARE(edit->lineEdit()->text(), QStringLiteral("01:00"));
    }

    void spinBoxStepsAnHourInTheHours()
    {
        auto* edit = new CDurationEdit;
        Window w(edit);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        edit->setMinutes(30);
        // The spin box steps by the part the line edit's cursor stands in. Here that is the hours,
        // so 30 becomes 90.
        edit->lineEdit()->setCursorPosition(1);
        edit->spinBox()->stepUp();
        QCOMPARE(edit->lineEdit()->text(), QStringLiteral("01:30"));
        QCOMPARE(edit->spinBox()->value(), 90);
        // The cursor is not placed again, so this also checks that it is still in the hours after
        // the first step.
        edit->spinBox()->stepDown();
        QCOMPARE(edit->lineEdit()->text(), QStringLiteral("00:30"));
        edit->lineEdit()->setCursorPosition(4);
        edit->spinBox()->stepUp();
        QCOMPARE(edit->lineEdit()->text(), QStringLiteral("00:31"));
        QTRY_VERIFY(edit->lineEdit()->hasFocus());
    }

    void wheelSteps()
    {
        auto* edit = new CDurationEdit;
        Window w(edit);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        edit->lineEdit()->setCursorPosition(0);
        // An angle delta of 120 is one notch of a usual wheel. The event goes straight to the
        // frame, so the real pointer position plays no part, and the cursor at 0 makes the step an
        // hour.
        QWheelEvent up(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &up);
        QCOMPARE(edit->lineEdit()->text(), QStringLiteral("01:00"));
        QWheelEvent down(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &down);
        QCOMPARE(edit->lineEdit()->text(), QStringLiteral("00:00"));
    }

    void focusSetsContentStyle()
    {
        auto* edit = new CDurationEdit;
        auto* other = new QLineEdit;
        QWidget window;
        // Qt does not apply property selectors again by itself when a dynamic property changes.
        // The two border colours show whether the edit refreshes its style as well as its
        // property.
        window.setStyleSheet(QStringLiteral("CDurationEdit[content_style=\"focused\"] { border: 2px solid #a0cdfb; }"
                                            "CDurationEdit[content_style=\"normal\"] { border: 1px solid #e3e3e3; }"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The leftmost pixel at half height lies on the border, clear of the corners and the
        // contents.
        auto borderColour = [&] { return edit->grab().toImage().pixelColor(0, edit->height() / 2); };
        edit->setFocus();
        QTRY_COMPARE(edit->property("content_style").toString(), QStringLiteral("focused"));
        QCOMPARE(borderColour(), QColor(0xa0, 0xcd, 0xfb));   // the rule applies at once
        other->setFocus();
        QTRY_COMPARE(edit->property("content_style").toString(), QStringLiteral("normal"));
        QCOMPARE(borderColour(), QColor(0xe3, 0xe3, 0xe3));
    }
};

QTEST_MAIN(TestTextEdits)
#include "test_text_edits.moc"
