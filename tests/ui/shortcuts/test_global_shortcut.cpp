// The hot-key class on a private X server: the in-application path with keys
// typed by xdotool into a focused window, and the key-grabbing path against a
// second X client.
#include "KeyTestSupport.h"
#include "XGrabClient.h"

#include "ui/shortcuts/QxtGlobalShortcut.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

namespace {

const QKeySequence ctrlMetaS(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_S);

// Switches the delivery path for one test and back.
struct SModeGuard
{
    explicit SModeGuard(bool inApplication) { QxtGlobalShortcut::setInApplicationMode(inApplication); }
    ~SModeGuard() { QxtGlobalShortcut::setInApplicationMode(true); }
};

// Like the hot-key editor: the window takes a chord on its key's press and
// makes it a hot key at once, while the keys are still down.
class CBindingWidget : public CKeyRecordingWidget
{
public:
    std::function<void()> bindOnPress;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        CKeyRecordingWidget::keyPressEvent(event);
        if (bindOnPress && event->key() == Qt::Key_K) std::exchange(bindOnPress, nullptr)();
    }
};

} // namespace

class TestGlobalShortcut : public QObject
{
    Q_OBJECT

    std::unique_ptr<CKeyRecordingWidget> m_window;

private slots:
    void init()
    {
        m_window = std::make_unique<CKeyRecordingWidget>();
        QVERIFY(showFocused(*m_window));
    }
    void cleanup() { m_window.reset(); }

    void inApplicationModeIsOnByDefault()
    {
        QVERIFY(QxtGlobalShortcut::isInApplicationMode());
        QxtGlobalShortcut shortcut(ctrlMetaS);
        QVERIFY(shortcut.isRegistered());
        QVERIFY(shortcut.isEnabled());
        QCOMPARE(shortcut.shortcut(), ctrlMetaS);
    }

    void typedKeys_data()
    {
        QTest::addColumn<QString>("chord");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("activations");
        QTest::newRow("exact combination") << "ctrl+super+s" << true << 1;
        QTest::newRow("further modifier") << "ctrl+super+shift+s" << true << 1;
        QTest::newRow("key alone") << "s" << true << 0;
        QTest::newRow("a modifier missing") << "ctrl+s" << true << 0;
        QTest::newRow("disabled") << "ctrl+super+s" << false << 0;
    }
    // A matching key fires once, on the release, and neither the press nor the
    // release reaches the window; anything else goes to the window untouched.
    void typedKeys()
    {
        QFETCH(QString, chord);
        QFETCH(bool, enabled);
        QFETCH(int, activations);

        QxtGlobalShortcut shortcut(ctrlMetaS);
        shortcut.setEnabled(enabled);
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);

        QVERIFY(typeKeys(chord));
        QVERIFY(flushKeys(*m_window));
        QCOMPARE(activated.count(), activations);
        const int reachedWindow = activations == 0 ? 1 : 0;
        QCOMPARE(m_window->pressCount(Qt::Key_S), reachedWindow);
        QCOMPARE(int(m_window->released.count(Qt::Key_S)), reachedWindow);
    }

    void keyGivenAfterConstructionFires()
    {
        QxtGlobalShortcut shortcut;
        QVERIFY(shortcut.shortcut().isEmpty());
        QVERIFY(shortcut.setShortcut(ctrlMetaS));
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
    }

    // The release of the chord just bound is not a press of the new hot key.
    void boundOnItsOwnPressFiresOnlyWhenPressedAgain()
    {
        CBindingWidget window;
        QVERIFY(showFocused(window));
        QxtGlobalShortcut shortcut;
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
        const QKeySequence altK(Qt::AltModifier | Qt::Key_K);
        window.bindOnPress = [&] { QVERIFY(shortcut.setShortcut(altK)); };
        QVERIFY(typeKeys(QStringLiteral("alt+k")));
        QTRY_VERIFY_WITH_TIMEOUT(!window.bindOnPress, 10000);
        QCOMPARE(shortcut.shortcut(), altK);
        QVERIFY(flushKeys(window));
        QCOMPARE(activated.count(), 0);

        QVERIFY(typeKeys(QStringLiteral("alt+k")));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
        QCOMPARE(window.pressCount(Qt::Key_K), 1);
    }

    void setDisabledTogglesEnabled()
    {
        QxtGlobalShortcut shortcut(ctrlMetaS);
        shortcut.setDisabled(true);
        QVERIFY(!shortcut.isEnabled());
        QVERIFY(shortcut.isRegistered());
        shortcut.setDisabled(false);
        QVERIFY(shortcut.isEnabled());
        QVERIFY(shortcut.setProperty("enabled", false));
        QVERIFY(!shortcut.isEnabled());
    }

    void changedSequenceFiresOnlyTheNewKey()
    {
        QxtGlobalShortcut shortcut(ctrlMetaS);
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(shortcut.setShortcut(QKeySequence(Qt::AltModifier | Qt::Key_K)));
        QCOMPARE(shortcut.shortcut(), QKeySequence(Qt::AltModifier | Qt::Key_K));

        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QVERIFY(typeKeys(QStringLiteral("alt+k")));
        QVERIFY(flushKeys(*m_window));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(m_window->pressCount(Qt::Key_S), 1);
        QCOMPARE(m_window->pressCount(Qt::Key_K), 0);
    }

    void emptySequenceReleasesTheKey()
    {
        QxtGlobalShortcut shortcut(ctrlMetaS);
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(shortcut.setShortcut(QKeySequence()));
        QVERIFY(shortcut.isRegistered());
        QVERIFY(shortcut.shortcut().isEmpty());

        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QVERIFY(flushKeys(*m_window));
        QCOMPARE(activated.count(), 0);
        QCOMPARE(m_window->pressCount(Qt::Key_S), 1);

        QxtGlobalShortcut empty{QKeySequence()};
        QVERIFY(empty.isRegistered());
    }

    // The second shortcut takes the registry entry; the first then finds another
    // shortcut under its pair when it is released.
    void sameSequenceTwice()
    {
        auto first = std::make_unique<QxtGlobalShortcut>(ctrlMetaS);
        QxtGlobalShortcut second(ctrlMetaS);
        QVERIFY(first->isRegistered());
        QVERIFY(second.isRegistered());
        QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to unregister: \"Meta+Ctrl+S\"");
        first.reset();

        // The second keeps its registration and goes on firing.
        QSignalSpy activated(&second, &QxtGlobalShortcut::activated);
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QVERIFY(flushKeys(*m_window));
        QCOMPARE(activated.count(), 1);
    }

    // Key-grabbing mode: the key is grabbed on the root window, a second client
    // cannot take it while it is held, and presses arrive as native events.
    void grabModeGrabsAndFires()
    {
        SModeGuard mode(false);
        XGrabClient other;
        QVERIFY(other.isOpen());
        const quint32 s = other.keycode("S");
        const quint32 ctrlMeta = XMods::Control | XMods::Mod4;
        {
            QxtGlobalShortcut shortcut(ctrlMetaS);
            QVERIFY(shortcut.isRegistered());
            for (quint32 lock : {0u, XMods::NumLock, XMods::Lock, XMods::NumLock | XMods::Lock})
                QVERIFY2(!other.grab(s, ctrlMeta | lock), "the key is not held with every lock mask");

            QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
            QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
            QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);

            // NumLock on: the grab with its mask takes the key all the same.
            QVERIFY(typeKeys(QStringLiteral("Num_Lock")));
            QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
            QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, 10000);
            QVERIFY(typeKeys(QStringLiteral("Num_Lock")));

            shortcut.setDisabled(true);
            QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
            QVERIFY(flushKeys(*m_window));
            QCOMPARE(activated.count(), 2);
        }
        // Released with the shortcut.
        QVERIFY(other.grab(s, ctrlMeta));
        other.ungrab(s, ctrlMeta);
    }

    // A key without a code on this keyboard fails instead of grabbing every key.
    void grabOfAKeyWithoutCode()
    {
        SModeGuard mode(false);
        XGrabClient other;
        QVERIFY(other.isOpen());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QxtGlobalShortcut failed to register: \"Ctrl\\+")));
        QxtGlobalShortcut shortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Launch0));
        QVERIFY(!shortcut.isRegistered());
        const quint32 a = other.keycode("A");
        QVERIFY(other.grab(a, XMods::Control));
        other.ungrab(a, XMods::Control);
    }

    // Another client holds the key with both lock masks only: the first three
    // grabs succeed, the fourth fails, and all four are released again.
    void grabHeldByAnotherClient()
    {
        SModeGuard mode(false);
        XGrabClient other;
        QVERIFY(other.isOpen());
        const quint32 s = other.keycode("S");
        const quint32 ctrlMeta = XMods::Control | XMods::Mod4;
        QVERIFY(other.grab(s, ctrlMeta | XMods::NumLock | XMods::Lock));

        QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to register: \"Meta+Ctrl+S\"");
        QxtGlobalShortcut shortcut(ctrlMetaS);
        QVERIFY(!shortcut.isRegistered());
        QCOMPARE(shortcut.shortcut(), ctrlMetaS);
        for (quint32 lock : {0u, XMods::NumLock, XMods::Lock}) {
            QVERIFY2(other.grab(s, ctrlMeta | lock), "a grab was left behind");
            other.ungrab(s, ctrlMeta | lock);
        }

        // Not registered, so it never fires, and the next change first finds no entry.
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
        other.ungrab(s, ctrlMeta | XMods::NumLock | XMods::Lock);
        QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to unregister: \"Meta+Ctrl+S\"");
        QVERIFY(shortcut.setShortcut(QKeySequence(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_K)));
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+k")));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
    }
};

QTEST_MAIN(TestGlobalShortcut)
#include "test_global_shortcut.moc"
