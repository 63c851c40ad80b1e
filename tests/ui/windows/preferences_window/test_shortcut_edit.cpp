// The hot-key editor on a private X server, with keys typed by xdotool as a
// person types them (key down, key up), and the tool tip read back.
#include "ui/widgets/CTipLabel.h"
#include "ui/widgets/CToolTip.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int Ctrl = Qt::Key_Control, Meta = Qt::Key_Meta, Shift = Qt::Key_Shift, Alt = Qt::Key_Alt;

bool xdo(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

QVariant keys(const QList<int>& list)
{
    QVariantList result;
    for (int key : list) result.append(key);
    return result;
}

QString tipText()
{
    CTipLabel* tip = CToolTip::currentTip();
    return tip && tip->isVisible() ? tip->text() : QString();
}

bool isRed(CShortcutEdit& edit)
{
    return edit.c_shortcutView->styleSheet().endsWith(CShortcutEdit::kErrorRule);
}

} // namespace

class TestShortcutEdit : public QObject
{
    Q_OBJECT

    QWidget* m_window = nullptr;
    CShortcutEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;

    // Clicks the editor with the real pointer and waits for recording.
    bool startRecording()
    {
        const QPoint centre = m_edit->mapToGlobal(m_edit->rect().center());
        if (!xdo({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                  QStringLiteral("click"), QStringLiteral("1")}))
            return false;
        return QTest::qWaitFor([&] { return m_edit->isRecording(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        m_window = new QWidget;
        auto* layout = new QVBoxLayout(m_window);
        m_edit = new CShortcutEdit(m_window);
        m_other = new QLineEdit(m_window);
        layout->addWidget(m_edit);
        layout->addWidget(m_other);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 10000));
    }

    void cleanupTestCase() { delete m_window; }

    void init()
    {
        m_edit->setValue(keys({Ctrl, Meta, Qt::Key_S}));
        m_edit->setValid(true);
        CToolTip::hideText();
    }

    void construction()
    {
        CShortcutEdit edit;
        QCOMPARE(edit.size(), QSize(200, 20));
        QCOMPARE(edit.c_shortcutView->geometry(), QRect(0, 0, 170, 20));
        QVERIFY(edit.c_editButton->isHidden());
        QCOMPARE(edit.c_shortcutView->text(), QStringLiteral("Click to record shortcut"));
        QCOMPARE(edit.state(), CShortcutEdit::Empty);
        QVERIFY(edit.styleSheet().contains(QStringLiteral("#a9a9a9")));
        edit.setValue(keys({Ctrl, Qt::Key_K}));
        QCOMPARE(edit.c_shortcutView->text(), QStringLiteral("Ctrl+K"));
        // An invalid value keeps the keys; an empty list shows the prompt.
        edit.setValue(QVariant());
        QCOMPARE(edit.value(), keys({Ctrl, Qt::Key_K}));
        edit.setValue(QVariantList());
        QCOMPARE(edit.c_shortcutView->text(), QStringLiteral("Click to record shortcut"));
        QCOMPARE(edit.state(), CShortcutEdit::Empty);
    }

    void recordsACombination()
    {
        QSignalSpy started(m_edit, &CShortcutEdit::typingStarted);
        QSignalSpy finished(m_edit, &CShortcutEdit::typingFinished);
        QSignalSpy changed(m_edit, &CShortcutEdit::keyChanged);
        QVERIFY(startRecording());
        QCOMPARE(m_edit->c_shortcutView->text(), QStringLiteral("Type shortcut"));
        QCOMPARE(started.count(), 1);
        QVERIFY(xdo({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->c_shortcutView->text(), QStringLiteral("Ctrl"), 10000);
        QVERIFY(xdo({QStringLiteral("keydown"), QStringLiteral("Alt_L"), QStringLiteral("key"), QStringLiteral("k"),
                     QStringLiteral("keyup"), QStringLiteral("Alt_L"), QStringLiteral("keyup"),
                     QStringLiteral("Control_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
        QCOMPARE(changed.first().first(), keys({Ctrl, Alt, Qt::Key_K}));
        QCOMPARE(m_edit->value(), keys({Ctrl, Alt, Qt::Key_K}));
        QCOMPARE(m_edit->c_shortcutView->text(), QStringLiteral("Ctrl+Alt+K"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_edit->isRecording());
    }

    void refusesInvalidKeys_data()
    {
        QTest::addColumn<QStringList>("down");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("message");
        QTest::newRow("letter first") << QStringList() << QStringLiteral("s")
                                      << QStringLiteral("A shortcut can only start with Ctrl, Alt, Shift or Meta");
        QTest::newRow("same key twice") << QStringList{QStringLiteral("Control_L")} << QStringLiteral("Control_R")
                                        << QStringLiteral("Shortcut can not contain the same key twice");
        QTest::newRow("fourth modifier")
            << QStringList{QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("Alt_L")}
            << QStringLiteral("Super_L") << QStringLiteral("Can't consist of special keys only");
    }

    void refusesInvalidKeys()
    {
        QFETCH(QStringList, down);
        QFETCH(QString, refused);
        QFETCH(QString, message);
        QSignalSpy changed(m_edit, &CShortcutEdit::keyChanged);
        QVERIFY(startRecording());
        for (const QString& key : down) QVERIFY(xdo({QStringLiteral("keydown"), key}));
        QVERIFY(xdo({QStringLiteral("key"), refused}));
        QTRY_COMPARE_WITH_TIMEOUT(tipText(), message, 10000);
        QVERIFY(m_edit->isRecording());
        QCOMPARE(changed.count(), 0);
        // The error is shown in red; the editor's own text is not.
        QCOMPARE(CToolTip::palette().color(QPalette::Active, QPalette::ToolTipText), QColor(Qt::red));
        if (down.size() == 3) {
            // Three modifiers and one other key still complete a combination.
            QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("x")}));
            QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
            QCOMPARE(changed.first().first(), keys({Ctrl, Shift, Alt, Qt::Key_X}));
        }
        std::reverse(down.begin(), down.end());
        for (const QString& key : down) QVERIFY(xdo({QStringLiteral("keyup"), key}));
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_edit->isRecording(), 10000);
    }

    void releaseDropsTheKey()
    {
        QVERIFY(startRecording());
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Control_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->c_shortcutView->text(), QString(), 10000);
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("s")}));
        QTRY_COMPARE_WITH_TIMEOUT(tipText(), QStringLiteral("A shortcut can only start with Ctrl, Alt, Shift or Meta"),
                                  10000);
        QVERIFY(m_edit->isRecording());
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_edit->isRecording(), 10000);
    }

    void escapeKeepsTheOldKey()
    {
        QSignalSpy finished(m_edit, &CShortcutEdit::typingFinished);
        QSignalSpy changed(m_edit, &CShortcutEdit::keyChanged);
        QVERIFY(startRecording());
        QVERIFY(xdo({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->c_shortcutView->text(), QStringLiteral("Ctrl"), 10000);
        QVERIFY(xdo({QStringLiteral("keyup"), QStringLiteral("Control_L"), QStringLiteral("key"),
                     QStringLiteral("Escape")}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_edit->c_shortcutView->text(), QStringLiteral("Ctrl+Meta+S"));
        QCOMPARE(m_edit->value(), keys({Ctrl, Meta, Qt::Key_S}));
    }

    void keyboardStartsRecording()
    {
        m_edit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_edit->hasFocus(), 10000);
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("a")}));
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_edit->isRecording(), 10000);
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_edit->isRecording(), 10000);
    }

    void shiftMetaRecordsAlt()
    {
        QSignalSpy changed(m_edit, &CShortcutEdit::keyChanged);
        QVERIFY(startRecording());
        // Some keyboard maps report Meta for the Super key while Shift is held;
        // QTest would add the modifier keys itself, so the events are sent as they come.
        for (auto [key, modifiers] : {std::pair{Qt::Key_Shift, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                      std::pair{Qt::Key_Meta, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                      std::pair{Qt::Key_P, Qt::ShiftModifier | Qt::MetaModifier}}) {
            QKeyEvent event(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(m_edit, &event);
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first(), keys({Shift, Alt, Qt::Key_P}));
    }

    void unknownKeyIsRefused()
    {
        QVERIFY(startRecording());
        QTest::keyPress(m_edit, Qt::Key_Control);
        // A key the keyboard layout cannot name (QTest refuses to type it).
        QKeyEvent unknown(QEvent::KeyPress, Qt::Key_unknown, Qt::ControlModifier);
        QApplication::sendEvent(m_edit, &unknown);
        QTRY_COMPARE_WITH_TIMEOUT(tipText(), QStringLiteral("Unknown key"), 10000);
        QVERIFY(m_edit->isRecording());
        QTest::keyPress(m_edit, Qt::Key_Escape);
        QVERIFY(!m_edit->isRecording());
    }

    void redFollowsTheInvalidFlag()
    {
        m_edit->setValid(false);
        QVERIFY(isRed(*m_edit));
        m_edit->setValid(false);
        QCOMPARE(m_edit->c_shortcutView->styleSheet().count(CShortcutEdit::kErrorRule), 1);
        QVERIFY(startRecording());
        QVERIFY(!isRed(*m_edit));
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_edit->isRecording(), 10000);
        QVERIFY(isRed(*m_edit));
        m_edit->setValid(true);
        QVERIFY(!isRed(*m_edit));
        // The rule really paints the text red.
        m_edit->setValid(false);
        QCOMPARE(m_edit->c_shortcutView->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    void focusLossAbandons()
    {
        QSignalSpy finished(m_edit, &CShortcutEdit::typingFinished);
        QVERIFY(startRecording());
        // Another window taking the activation does not end the recording.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, 10000));
        QVERIFY(m_edit->isRecording());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 10000));
        QVERIFY(m_edit->isRecording());
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Tab")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_edit->isRecording(), 10000);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_edit->c_shortcutView->text(), QStringLiteral("Ctrl+Meta+S"));
    }

    void conflictEndsRecording()
    {
        QSignalSpy finished(m_edit, &CShortcutEdit::typingFinished);
        QVERIFY(startRecording());
        m_edit->onKeySequenceIsAlreadyBeingUsed(QKeySequence(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_X));
        QVERIFY(!m_edit->isRecording());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(tipText(), QStringLiteral("The key sequence 'Meta+Ctrl+X' is already in use"));
        QCOMPARE(m_edit->c_shortcutView->text(), QStringLiteral("Ctrl+Meta+S"));
    }
};

QTEST_MAIN(TestShortcutEdit)
#include "test_shortcut_edit.moc"
