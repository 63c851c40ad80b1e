// The shortcut manager over a real settings file, with hot keys typed by
// xdotool into a focused window on a private X server.
#include "KeyTestSupport.h"
#include "XGrabClient.h"

#include "core/common/DeveloperEnvironment.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/shortcuts/QxtGlobalShortcut.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace PN::Core::Settings;

namespace {

// Key codes, not modifier flags: a hot key setting is a list of keys such as {Ctrl, Meta, Key_S},
// while a QKeySequence needs Qt::ControlModifier and its like.
constexpr int Ctrl = Qt::Key_Control, Meta = Qt::Key_Meta, Shift = Qt::Key_Shift, Alt = Qt::Key_Alt;

QKeySequence ctrlMeta(int key)
{
    return QKeySequence(Qt::ControlModifier | Qt::MetaModifier | key);
}

QKeySequence shiftCtrlMeta(int key)
{
    return QKeySequence(Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | key);
}

// Flattens each emission to a pair of setting id and registered flag, so that one comparison
// checks number, order and values together.
QList<QPair<int, bool>> states(const QSignalSpy& spy)
{
    QList<QPair<int, bool>> result;
    for (const QList<QVariant>& args : spy)
        result.append({args.at(0).toInt(), args.at(1).toBool()});
    return result;
}

// The delivery mode is static and would outlive a test that a failed QVERIFY leaves early, so the
// destructor puts it back. It sets in-application mode rather than the mode found before, so
// guards must not be nested. Declare it ahead of the manager: locals die in reverse order, and the
// hot keys are then released in the mode they were registered in.
struct SModeGuard
{
    explicit SModeGuard(bool inApplication) { QxtGlobalShortcut::setInApplicationMode(inApplication); }
    ~SModeGuard() { QxtGlobalShortcut::setInApplicationMode(true); }
};

// Sets the variable and has the program read it again, on the way in and on the way out. Without
// the second read, the test mode would leak into later tests, which expect five hot keys instead
// of twelve. It must exist before the manager is made.
struct STestModeGuard
{
    STestModeGuard()
    {
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
        Util::readDeveloperEnvironment();
    }
    ~STestModeGuard()
    {
        qunsetenv("PN_TEENAGE_MUTANT_NINJA_TRACKER");
        Util::readDeveloperEnvironment();
    }
};

} // namespace

// Each test prepares settings, mode and foreign grabs first and makes its manager afterwards,
// because the hot keys are registered during construction.
class TestShortcutManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<CSettingList> m_settings;
    std::unique_ptr<CKeyRecordingWidget> m_window;

    // The manager shares m_settings with the test, so a value that a test writes later through
    // setting() is seen by the manager too.
    std::unique_ptr<CShortcutManager> makeManager()
    {
        return std::make_unique<CShortcutManager>(CShortcutManager::Deps(m_settings));
    }
    CSetting* setting(Id id) const { return m_settings->setting(id); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The directory lives as long as the test object, so the file is named after the test
        // function to keep hot keys stored by one test out of the next.
        const QString path = m_dir.filePath(QStringLiteral("%1.ini").arg(QString::fromUtf8(QTest::currentTestFunction())));
        m_settings = std::make_shared<CSettingList>(path);
        m_window = std::make_unique<CKeyRecordingWidget>();
        // xdotool types into whatever has the focus. This window also counts the keys that no hot
        // key took.
        QVERIFY(showFocused(*m_window));
    }
    void cleanup()
    {
        // The managers are locals of the tests and are gone by now, so this drops the test's own
        // hold on the settings.
        m_window.reset();
        m_settings.reset();
    }

    void defaultsRegisterFiveHotkeys()
    {
        auto manager = makeManager();
        QCOMPARE(manager->shortcutIds(), CShortcutManager::hotkeyIds());
        // In the order of hotkeyIds(): index 0 is the start hot key on S, index 4 the last one on
        // R.
        const QList<int> letters{Qt::Key_S, Qt::Key_X, Qt::Key_M, Qt::Key_H, Qt::Key_R};
        for (int i = 0; i < letters.size(); ++i) {
            QxtGlobalShortcut* shortcut = manager->shortcut(CShortcutManager::hotkeyIds().at(i));
            QCOMPARE(shortcut->shortcut(), ctrlMeta(letters.at(i)));
            QVERIFY(shortcut->isRegistered());
            QVERIFY(shortcut->isEnabled());
        }
        // Connected after construction, so it records just what emitRegistrationStates() sends.
        QSignalSpy spy(manager.get(), &CShortcutManager::shortcutRegistrationStateChanged);
        manager->emitRegistrationStates();
        // The ids are written as numbers on purpose of the comparison: the signal carries the
        // plain setting id, and the five hot keys take 12 to 16 in ascending order.
        QCOMPARE(states(spy), (QList<QPair<int, bool>>{{12, true}, {13, true}, {14, true}, {15, true}, {16, true}}));
    }

    void testModeAddsSevenHotkeys()
    {
        // Has to precede makeManager(), since the manager picks its set of hot keys when it is
        // made.
        STestModeGuard testMode;
        auto manager = makeManager();
        QSignalSpy spy(manager.get(), &CShortcutManager::shortcutRegistrationStateChanged);
        manager->emitRegistrationStates();
        // The five usual hot keys and seven more, with ids running without a gap: index 0 is 12
        // and index 11 is 23.
        QCOMPARE(spy.count(), 12);
        for (int i = 0; i < spy.count(); ++i) {
            QCOMPARE(spy.at(i).at(0).toInt(), 12 + i);
            QVERIFY(spy.at(i).at(1).toBool());
        }
        QCOMPARE(manager->shortcut(Id(17))->shortcut(), QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_8));
        QCOMPARE(manager->shortcut(Id(18))->shortcut(), shiftCtrlMeta(Qt::Key_F7));
        QCOMPARE(manager->shortcut(Id(19))->shortcut(), shiftCtrlMeta(Qt::Key_Q));
        QCOMPARE(manager->shortcut(Id(20))->shortcut(), shiftCtrlMeta(Qt::Key_S));
        QCOMPARE(manager->shortcut(Id(21))->shortcut(), shiftCtrlMeta(Qt::Key_O));
        QCOMPARE(manager->shortcut(Id(22))->shortcut(), shiftCtrlMeta(Qt::Key_U));
        QCOMPARE(manager->shortcut(Id(23))->shortcut(), shiftCtrlMeta(Qt::Key_F));

        // Registration alone does not show that an added hot key is wired up, so one of them is
        // typed and must announce its own id, 17.
        QSignalSpy pressed(manager.get(), &CShortcutManager::hotkeyPressed);
        QVERIFY(typeKeys(QStringLiteral("ctrl+alt+8")));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
        QCOMPARE(pressed.at(0).at(0).toInt(), 17);
    }

    void emptySettingTakesItsDefault()
    {
        // Stored before the manager exists. Construction has to write the default back into the
        // setting, not merely use it for the hot key, which is why both are compared below.
        setting(StopTrackingHotkey)->setValue(QVariantList());
        auto manager = makeManager();
        QCOMPARE(setting(StopTrackingHotkey)->value(), setting(StopTrackingHotkey)->defaultValue());
        QCOMPARE(manager->shortcut(StopTrackingHotkey)->shortcut(), ctrlMeta(Qt::Key_X));
    }

    void keyCombination_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("combination");
        // Modifier keys in the list become flags in the result: {Ctrl, Shift, X} gives 0x04000000
        // + 0x02000000 + 0x58 = 0x06000058. The order of the list does not matter to the sum.
        QTest::newRow("control shift x") << QVariant(QVariantList{Ctrl, Shift, int(Qt::Key_X)})
                                         << (Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_X).toCombined();
        QTest::newRow("alt meta f2") << QVariant(QVariantList{Alt, Meta, int(Qt::Key_F2)})
                                     << (Qt::AltModifier | Qt::MetaModifier | Qt::Key_F2).toCombined();
        QTest::newRow("key alone") << QVariant(QVariantList{int(Qt::Key_Q)}) << int(Qt::Key_Q);
        // What a settings file gives back.
        QTest::newRow("codes as text") << QVariant(QStringList{QString::number(Ctrl), QString::number(Meta), QStringLiteral("83")})
                                       << (Qt::ControlModifier | Qt::MetaModifier | Qt::Key_S).toCombined();
        // Zero stands for no key at all, so an empty setting yields an empty combination rather
        // than an error.
        QTest::newRow("empty") << QVariant(QVariantList()) << 0;
    }
    void keyCombination()
    {
        QFETCH(QVariant, value);
        QFETCH(int, combination);
        QCOMPARE(CShortcutManager::keyCombinationFromSetting(value), combination);
    }

    // The value is changed in the settings without updateShortcut(), and the answers must already
    // follow it.
    void modifierKeysAndAssignedCodes()
    {
        auto manager = makeManager();
        setting(StartTrackingHotkey)->setValue(QVariantList{Shift, Ctrl, int(Qt::Key_K)});
        // The modifiers come back as key codes in their stored order, Shift before Ctrl here, with
        // the K left out.
        QCOMPARE(CShortcutManager::modifierKeysOfSetting(setting(StartTrackingHotkey)), (QVariantList{Shift, Ctrl}));
        // The question is about one key code, looked for among those of the hot key settings. K
        // has just been stored and R belongs to another default. S was in the start hot key alone,
        // so replacing that value frees it. Ctrl counts as assigned because it is itself an
        // element of the lists.
        QVERIFY(manager->isKeyCombinationAssigned(Qt::Key_K));
        QVERIFY(manager->isKeyCombinationAssigned(Qt::Key_R));
        QVERIFY(!manager->isKeyCombinationAssigned(Qt::Key_S));
        QVERIFY(manager->isKeyCombinationAssigned(Ctrl));
    }

    void hotkeyPressedAnnouncesItsSetting()
    {
        auto manager = makeManager();
        QSignalSpy pressed(manager.get(), &CShortcutManager::hotkeyPressed);
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+x")));
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+h")));
        // Keys travel through the X server and the event loop, so the count is waited for. The
        // order of the two presses must survive the trip.
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 2, 10000);
        QCOMPARE(pressed.at(0).at(0).toInt(), int(StopTrackingHotkey));
        QCOMPARE(pressed.at(1).at(0).toInt(), int(ShowProjectListHotkey));
    }

    void typingModeReportsTakenSequence()
    {
        auto manager = makeManager();
        QSignalSpy pressed(manager.get(), &CShortcutManager::hotkeyPressed);
        QSignalSpy taken(manager.get(), &CShortcutManager::keySequenceIsAlreadyBeingUsed);

        manager->onNewSequenceTypingStarted();
        // Started twice but finished once below: typing is a state, not a nesting count, so a
        // repeated start must not leave the manager stuck in it.
        manager->onNewSequenceTypingStarted();
        QVERIFY(manager->isTyping());
        // While a new sequence is being typed, a chord that is already a hot key is reported as
        // taken, along with the sequence itself.
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 10000);
        QCOMPARE(taken.at(0).at(0).value<QKeySequence>(), ctrlMeta(Qt::Key_S));

        manager->onNewSequenceTypingFinished();
        QVERIFY(!manager->isTyping());
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
        // The second press went the normal way, so the report from typing mode is still the single
        // one.
        QCOMPARE(taken.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toInt(), int(StartTrackingHotkey));
    }

    // F1 to F5 stand in while disabled and emit nothing; enabling brings the settings back.
    void disabledHotkeysMoveToPlaceholders()
    {
        auto manager = makeManager();
        QSignalSpy pressed(manager.get(), &CShortcutManager::hotkeyPressed);
        manager->setEnabled(false);
        for (int n = 0; n < 5; ++n) {
            QxtGlobalShortcut* shortcut = manager->shortcut(CShortcutManager::hotkeyIds().at(n));
            // The function key codes are consecutive, so n = 0 gives F1 and n = 4 gives F5.
            QCOMPARE(shortcut->shortcut(), QKeySequence(Qt::Key_F1 + n));
            QVERIFY(!shortcut->isEnabled());
        }
        QVERIFY(typeKeys(QStringLiteral("F1")));
        QVERIFY(typeKeys(QStringLiteral("F5")));
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        // A count of zero proves something only after the typed keys have come through, so they
        // are flushed before the checks.
        QVERIFY(flushKeys(*m_window));
        QCOMPARE(pressed.count(), 0);
        // The placeholders are disabled hot keys, so F1 and F5 pass on to the window as ordinary
        // keys.
        QCOMPARE(m_window->pressCount(Qt::Key_F1), 1);
        QCOMPARE(m_window->pressCount(Qt::Key_F5), 1);

        manager->setEnabled(true);
        QCOMPARE(manager->shortcut(StartTrackingHotkey)->shortcut(), ctrlMeta(Qt::Key_S));
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+s")));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
    }

    // Preferences: the setting changes first, then updateShortcut applies it.
    void recordedSequenceIsApplied()
    {
        auto manager = makeManager();
        QSignalSpy state(manager.get(), &CShortcutManager::shortcutRegistrationStateChanged);
        QSignalSpy pressed(manager.get(), &CShortcutManager::hotkeyPressed);
        const QVariantList value{Ctrl, Alt, int(Qt::Key_J)};
        // Both steps use the same value. The manager may announce a state at either of them, so
        // the check below looks at the last emission and leaves their number open.
        setting(ShowActivityWindowHotkey)->setValue(value);
        manager->updateShortcut(ShowActivityWindowHotkey, value);
        QCOMPARE(manager->shortcut(ShowActivityWindowHotkey)->shortcut(),
                 QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_J));
        QVERIFY(!state.isEmpty());
        QCOMPARE(states(state).last(), qMakePair(int(ShowActivityWindowHotkey), true));

        QVERIFY(typeKeys(QStringLiteral("ctrl+alt+j")));
        // The former default must be dead after the change: two chords are typed, but one press is
        // expected.
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+m")));
        QVERIFY(flushKeys(*m_window));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toInt(), int(ShowActivityWindowHotkey));

        // A reset of all settings moves the hot key back.
        m_settings->reset();
        // No updateShortcut() and no event loop in between, so the manager has to follow a
        // settings change by itself before reset() returns.
        QCOMPARE(manager->shortcut(ShowActivityWindowHotkey)->shortcut(), ctrlMeta(Qt::Key_M));
    }

    // Key-grabbing mode with another program holding the default: the first free
    // letter takes its place, with the same modifiers.
    void fallbackLetterForATakenDefault()
    {
        SModeGuard mode(false);
        XGrabClient other;
        QVERIFY(other.isOpen());
        const quint32 s = other.keycode("S");
        // Holding the plain mask without any lock bits is enough to make the whole registration of
        // Meta+Ctrl+S fail.
        QVERIFY(other.grab(s, XMods::Control | XMods::Mod4));

        // Must be announced before construction, where the warning is raised. QTest also fails the
        // test if the message does not come, so this doubles as proof that the default was tried
        // first.
        QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to register: \"Meta+Ctrl+S\"");
        auto manager = makeManager();
        // A is free, as the defaults use S, X, M, H and R. The replacement is stored in the
        // setting too, so settings and hot key agree.
        QCOMPARE(setting(StartTrackingHotkey)->value(), QVariant(QVariantList{Ctrl, Meta, int(Qt::Key_A)}));
        QxtGlobalShortcut* shortcut = manager->shortcut(StartTrackingHotkey);
        QCOMPARE(shortcut->shortcut(), ctrlMeta(Qt::Key_A));
        QVERIFY(shortcut->isRegistered());

        QSignalSpy pressed(manager.get(), &CShortcutManager::hotkeyPressed);
        QVERIFY(typeKeys(QStringLiteral("ctrl+super+a")));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
        QCOMPARE(pressed.at(0).at(0).toInt(), int(StartTrackingHotkey));
        other.ungrab(s, XMods::Control | XMods::Mod4);
    }

    // A hot key the user chose keeps its value when it is taken; it stays unregistered.
    void takenCustomHotkeyStaysFailed()
    {
        SModeGuard mode(false);
        XGrabClient other;
        QVERIFY(other.isOpen());
        const quint32 k = other.keycode("K");
        // Mod1 is the Alt key here, so this matches the Ctrl+Alt+K stored below.
        QVERIFY(other.grab(k, XMods::Control | XMods::Mod1));
        const QVariantList custom{Ctrl, Alt, int(Qt::Key_K)};
        // Differs from the default, and that decides the outcome: the fallback search for another
        // letter applies to a taken default, not to this value.
        setting(StopTrackingHotkey)->setValue(custom);

        QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to register: \"Ctrl+Alt+K\"");
        auto manager = makeManager();
        QCOMPARE(setting(StopTrackingHotkey)->value(), QVariant(custom));
        QVERIFY(!manager->shortcut(StopTrackingHotkey)->isRegistered());
        QSignalSpy spy(manager.get(), &CShortcutManager::shortcutRegistrationStateChanged);
        manager->emitRegistrationStates();
        // Just 13, the stop hot key, reports failure; one refused key must not keep the others
        // from registering.
        QCOMPARE(states(spy), (QList<QPair<int, bool>>{{12, true}, {13, false}, {14, true}, {15, true}, {16, true}}));
        other.ungrab(k, XMods::Control | XMods::Mod1);
    }
};

// The tests show widgets, so they need the full application object and a display.
QTEST_MAIN(TestShortcutManager)
#include "test_shortcut_manager.moc"
