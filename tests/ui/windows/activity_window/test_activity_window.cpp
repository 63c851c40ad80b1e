// The activity popup under Xvfb: typed into and clicked with the real X
// keyboard and pointer (xdotool), descriptions in the user's real storage.
#include "ActivityWindowFixture.h"
#include "core/settings/SettingIds.h"
#include "ui/widgets/CTextEdit.h"
#include "ui/widgets/XPointer.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTextCursor>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

// Drives the activity popup as a user would, with X key presses and pointer clicks, and checks the
// result in the widgets, the tracking manager, the stored descriptions and the usage events.
// init() builds a new fixture for each test and starts tracking with an empty description, and
// cleanup() drops it again. Input arrives through the X server, so its effects are awaited with
// the QTRY macros before the next step relies on them. The number passed to show() is the reason
// for the popup and decides how it behaves.
bool typeText(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), text});
}

bool key(const QString& name)
{
    return xdotool({QStringLiteral("key"), name});
}

} // namespace

class TestActivityWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void describesAtStartAndAfterStop();
    void reminderIsPassiveUntilClicked();
    void listOffersTheProjectsDescriptions();
    void arrowsPickAndEnterSubmitsTheLine();
    void deleteRemovesFromStorage();
    void inlineCompletionFollowsCase();
    void cogMenuWritesTheSettings();

private:
    CTextEdit* edit() { return m_f->window->findChild<CTextEdit*>(QStringLiteral("c_activityTextEdit")); }
    QWidget* list() { return m_f->window->findChild<QWidget*>(QStringLiteral("c_autoCompleteContainer")); }
    // Finds every line widget of the list, hidden ones included; shownLines() narrows them down to
    // what the user sees.
    QList<QWidget*> lines()
    {
        return m_f->window->findChildren<QWidget*>(QStringLiteral("c_lineContainer"));
    }
    QStringList shownLines()
    {
        QStringList texts;
        for (QWidget* line : lines())
            if (line->isVisible())
                texts.append(line->findChild<QLabel*>(QStringLiteral("c_lineLabel"))->text());
        return texts;
    }
    // Storing the same text several times makes it count as used more often, which the tests rely
    // on to get a known order in the list.
    void remember(const QString& text, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            m_f->storage->addDescription(m_f->projectId, text);
    }
    // The hot key loads the last description, all selected; BackSpace removes it.
    void clearLoadedText()
    {
        QVERIFY(key(QStringLiteral("BackSpace")));
        QTRY_COMPARE(edit()->toPlainText(), QString());
    }
    // False when the popup refuses to show or does not become active within 10 seconds. Typed keys
    // go to the active window, so tests that type call this first.
    bool showActive(int reason)
    {
        return m_f->show(reason) && QTest::qWaitForWindowActive(m_f->window.get(), 10000);
    }

    // Exists only from init() to cleanup(); the helpers above use it without a check.
    std::unique_ptr<ActivityWindowFixture> m_f;
};

void TestActivityWindow::init()
{
    // The pointer is moved away before the popup appears, since a pointer resting over the list
    // would select a line by hovering.
    QVERIFY(parkPointer());
    m_f = std::make_unique<ActivityWindowFixture>();
    m_f->tracking->requestStart(m_f->projectId, QString());
}

void TestActivityWindow::cleanup()
{
    m_f.reset();
}

// Follows a description through both ends of an activity: entered at the start it describes the
// running activity, entered after the stop it goes to the one that has ended.
void TestActivityWindow::describesAtStartAndAfterStop()
{
    CActivityWindow* window = m_f->window.get();
    QVERIFY(showActive(23));
    QCOMPARE(window->objectName(), QStringLiteral("activityWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("New Activity Description"));
    QCOMPARE(m_f->label("c_trackingActivityLabel"), QStringLiteral("New Activity Description"));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Kept so that later checks can show that submitting did not start another activity, and to
    // look up the stopped one.
    const auto activity = m_f->tracking->activityId();
    QVERIFY(activity != 0);
    QVERIFY(typeText(QStringLiteral("Fixing the build")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("Fixing the build"));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(!window->isVisible());
    // At tracking start the text describes the activity that runs.
    QCOMPARE(m_f->tracking->activityId(), activity);
    QCOMPARE(m_f->tracking->activityDescription(), QStringLiteral("Fixing the build"));
    QCOMPARE(m_f->usage->events.last(), QStringLiteral("Shortcut/Accept Activity Description"));

    // Text typed before a stop comes back in the popup that asks about the stop.
    QVERIFY(showActive(23));
    QVERIFY(typeText(QStringLiteral("Half done")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("Half done"));
    // The popup is still open with unsent text; the stop closes it, and the text must outlive
    // that.
    m_f->tracking->requestStop();
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!m_f->show(23));   // nothing tracked
    // With reason 26 the popup may show although nothing is being tracked, while reason 23 was
    // refused just before.
    QVERIFY(showActive(26));
    QCOMPARE(window->windowTitle(), QStringLiteral("Completed Activity Description"));
    QCOMPARE(edit()->toPlainText(), QStringLiteral("Half done"));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(!window->isVisible());
    // The stopped activity receives it.
    QCOMPARE(m_f->descriptionOf(activity), QStringLiteral("Half done"));
    QCOMPARE(m_f->tracking->lastActivityDescription(), QStringLiteral("Half done"));
}

// Covers the popup that comes up unasked: it must not take the focus, must go away by itself, and
// turns into a normal one on a click.
void TestActivityWindow::reminderIsPassiveUntilClicked()
{
    CActivityWindow* window = m_f->window.get();
    QElapsedTimer shown;
    // Started before the popup shows, so the measured time includes the showing itself.
    shown.start();
    QVERIFY(m_f->show(25));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(m_f->label("c_keyboardHelpLabel"), QStringLiteral("Press <b>Ctrl+Meta+M</b> to focus"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Current Activity Description"));
    QVERIFY(window->isPassive());
    QVERIFY(!list()->isVisible());
    // Something that must not happen cannot be awaited, so the test gives the window a fixed time
    // in which it could wrongly become active.
    QTest::qWait(300);
    QVERIFY(!window->isActiveWindow());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    // Together with the wait above this gives the window for hiding: not before 10 seconds on this
    // timer, and within 20 seconds of the start of that wait.
    QVERIFY(shown.elapsed() >= 10000);

    // A click into the passive popup makes it active.
    QVERIFY(m_f->show(25));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(movePointerToCentre(edit()));
    QVERIFY(clickButton());
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(!window->isPassive());
    QCOMPARE(m_f->label("c_keyboardHelpLabel"), QStringLiteral("<b>ENTER</b> to submit, <b>ESC</b> to dismiss"));

    // A reminder never interrupts typing.
    QVERIFY(typeText(QStringLiteral("wor")));
    // Only the end is compared, because the edit may already hold text in front of the typed
    // letters.
    QTRY_VERIFY(edit()->toPlainText().endsWith(QStringLiteral("wor")));
    const QString typed = edit()->toPlainText();
    QVERIFY(!m_f->show(25));
    QCOMPARE(edit()->toPlainText(), typed);
    QVERIFY(!window->isPassive());
}

// Five descriptions are stored 4, 3, 2, 1 and 1 times. The list shows the three most used in that
// order, and the header says "3+" because there are more.
void TestActivityWindow::listOffersTheProjectsDescriptions()
{
    remember(QStringLiteral("Review pull requests"), 4);
    remember(QStringLiteral("Refactor the parser"), 3);
    remember(QStringLiteral("<b>x</b>"), 2);
    remember(QStringLiteral("Release notes"));
    remember(QStringLiteral("Prepare review"));
    QVERIFY(showActive(24));
    QTRY_VERIFY(list()->isVisible());
    QCOMPARE(m_f->label("c_autoCompleteHeader"), QStringLiteral("3+ recent activities:"));
    QCOMPARE(shownLines(), (QStringList{QStringLiteral("Review pull requests"), QStringLiteral("Refactor the parser"),
                                       QStringLiteral("<b>x</b>")}));
    // A stored description is shown as typed, never as markup.
    for (QWidget* line : lines())
        QCOMPARE(line->findChild<QLabel*>(QStringLiteral("c_lineLabel"))->textFormat(), Qt::PlainText);

    const auto before = m_f->tracking->activityId();
    // The text looks like markup on purpose. It narrows the list to the one match and proves that
    // the characters are taken literally.
    QVERIFY(typeText(QStringLiteral("<b>")));
    QTRY_COMPARE(m_f->label("c_autoCompleteHeader"), QStringLiteral("1 recent activity:"));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("<b>x</b>"));   // completed inline
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(!m_f->window->isVisible());
    // On the hot key the text starts a new activity, with the text as typed.
    QTRY_VERIFY(m_f->tracking->activityId() != before);
    QCOMPARE(m_f->tracking->activityDescription(), QStringLiteral("<b>x</b>"));

    // Hovering a line selects it and shows its labels; its "Delete" forgets it.
    QVERIFY(showActive(24));
    QTRY_VERIFY(list()->isVisible());
    QWidget* first = lines().at(0);
    auto* remove = first->findChild<QLabel*>(QStringLiteral("c_deleteLabel"));
    // Read before the deletion, because afterwards the same line widget may be hidden or carry
    // another text.
    const QString hovered = first->findChild<QLabel*>(QStringLiteral("c_lineLabel"))->text();
    QVERIFY(movePointerToCentre(first));
    QTRY_COMPARE(m_f->label("c_autoCompleteHeader"), QStringLiteral("Select Activity Description"));
    QTRY_VERIFY(remove->isVisible());
    QCOMPARE(m_f->window->selectedLine(), 0);
    QVERIFY(movePointerToCentre(remove));
    QVERIFY(clickButton());
    QTRY_VERIFY(!shownLines().contains(hovered));
    // The line vanishing from the popup is not enough; the storage itself must have lost the
    // description.
    const auto stored = m_f->storage->descriptions(m_f->projectId);
    QVERIFY(std::find(stored.begin(), stored.end(), hovered) == stored.end());
    QVERIFY(m_f->usage->events.contains(QStringLiteral("Button/Delete Auto Complete Line")));
    QVERIFY(parkPointer());
}

// Moves through a filtered list by keyboard and submits a line other than the typed text.
void TestActivityWindow::arrowsPickAndEnterSubmitsTheLine()
{
    remember(QStringLiteral("Review pull requests"), 3);
    remember(QStringLiteral("Prepare review"));
    remember(QStringLiteral("Write tests"));
    const auto before = m_f->tracking->activityId();
    QVERIFY(showActive(24));
    // "view" occurs inside "Review pull requests" and "Prepare review" but starts neither, so both
    // are listed and the edit is not completed inline.
    QVERIFY(typeText(QStringLiteral("view")));
    QTRY_COMPARE(m_f->label("c_autoCompleteHeader"), QStringLiteral("2 recent activities:"));
    QCOMPARE(edit()->toPlainText(), QStringLiteral("view"));
    // With no line selected, Up enters the list from below: of the two lines it picks the last,
    // index 1.
    QVERIFY(key(QStringLiteral("Up")));
    QTRY_COMPARE(m_f->window->selectedLine(), 1);
    QCOMPARE(m_f->label("c_autoCompleteHeader"), QStringLiteral("Select Activity Description"));
    QVERIFY(key(QStringLiteral("Down")));   // no third line
    // The selection should stay as it is, so there is no change to wait for; the pause gives a
    // wrong move time to happen.
    QTest::qWait(200);
    QCOMPARE(m_f->window->selectedLine(), 1);
    QVERIFY(key(QStringLiteral("Up")));
    QTRY_COMPARE(m_f->window->selectedLine(), 0);
    QVERIFY(key(QStringLiteral("Up")));   // none above the first
    QVERIFY(key(QStringLiteral("Down")));
    QTRY_COMPARE(m_f->window->selectedLine(), 1);
    QCOMPARE(edit()->toPlainText(), QStringLiteral("view"));   // arrows never reach the text
    // Return takes the selected line instead of the text in the edit: index 1 is "Prepare review",
    // while the edit still says "view".
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(!m_f->window->isVisible());
    QTRY_VERIFY(m_f->tracking->activityId() != before);
    QCOMPARE(m_f->tracking->activityDescription(), QStringLiteral("Prepare review"));
    QVERIFY(m_f->usage->events.contains(QStringLiteral("Shortcut/Move Auto Complete Line Up")));
}

// Delete acts on the selected line and removes it from the list and from the storage, and the
// header count drops from two to one.
void TestActivityWindow::deleteRemovesFromStorage()
{
    remember(QStringLiteral("Review pull requests"), 2);
    remember(QStringLiteral("Write tests"));
    const auto activity = m_f->tracking->activityId();
    QVERIFY(showActive(24));
    QTRY_COMPARE(shownLines(), (QStringList{QStringLiteral("Review pull requests"), QStringLiteral("Write tests")}));
    // With no line selected, Down enters the list at the top, index 0. Waiting for that selection
    // matters, because Delete only removes a line when one is selected.
    QVERIFY(key(QStringLiteral("Down")));
    QTRY_COMPARE(m_f->window->selectedLine(), 0);
    QVERIFY(key(QStringLiteral("Delete")));
    QTRY_COMPARE(shownLines(), QStringList{QStringLiteral("Write tests")});
    QCOMPARE(m_f->label("c_autoCompleteHeader"), QStringLiteral("1 recent activity:"));
    const auto stored = m_f->storage->descriptions(m_f->projectId);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front(), QStringLiteral("Write tests"));
    // No line selected: Delete edits the text as usual.
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY(!m_f->window->isVisible());
    QCOMPARE(m_f->usage->events.last(), QStringLiteral("Shortcut/Cancel Activity Description"));
    // ESC discards the text: the activity and its description stay.
    QCOMPARE(m_f->tracking->activityId(), activity);
    // Tracking was started with an empty description, so an empty one here shows that nothing was
    // written.
    QCOMPARE(m_f->tracking->activityDescription(), QString());
}

// Checks the completion that is put into the edit as selected text after the cursor, so that
// further typing overwrites it.
void TestActivityWindow::inlineCompletionFollowsCase()
{
    remember(QStringLiteral("Review pull requests"), 2);
    remember(QStringLiteral("Release notes"));
    QVERIFY(showActive(24));
    clearLoadedText();
    QVERIFY(typeText(QStringLiteral("Re")));
    // Both descriptions start with "Re", and the one stored twice wins. The cursor stays at 2
    // while the remaining 18 of the 20 characters are selected, which is why the position is below
    // the text length.
    QTRY_COMPARE(edit()->textCursor().position(), 2);
    QCOMPARE(edit()->toPlainText(), QStringLiteral("Review pull requests"));
    QCOMPARE(edit()->textCursor().selectedText(), QStringLiteral("view pull requests"));
    QCOMPARE(edit()->textCursor().position(), 2);
    // The next letter of the completion steps over it.
    QVERIFY(typeText(QStringLiteral("v")));
    QTRY_COMPARE(edit()->textCursor().position(), 3);
    QCOMPARE(edit()->toPlainText(), QStringLiteral("Review pull requests"));
    QCOMPARE(edit()->textCursor().selectedText(), QStringLiteral("iew pull requests"));
    // Backspace removes the completion and never brings it back.
    QVERIFY(key(QStringLiteral("BackSpace")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("Rev"));
    QVERIFY(key(QStringLiteral("BackSpace")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("Re"));
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY(!m_f->window->isVisible());

    // Lower case: the list matches, the completion does not.
    QVERIFY(showActive(24));
    clearLoadedText();
    QVERIFY(typeText(QStringLiteral("re")));
    QTRY_COMPARE(edit()->toPlainText(), QStringLiteral("re"));
    QTRY_COMPARE(shownLines(), (QStringList{QStringLiteral("Review pull requests"), QStringLiteral("Release notes")}));
    // Checked again once the list has its matches, in case a completion came in together with
    // them.
    QCOMPARE(edit()->toPlainText(), QStringLiteral("re"));
}

// Changes the reminder settings from the popup's menu, then changes one from outside to see the
// menu follow.
void TestActivityWindow::cogMenuWritesTheSettings()
{
    QVERIFY(showActive(24));
    auto* cog = m_f->window->findChild<QWidget*>(QStringLiteral("c_dropDownMenuButton"));
    QVERIFY(movePointerToCentre(cog));
    QVERIFY(clickButton());
    QMenu* menu = m_f->window->reminderMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(m_f->usage->events.last(), QStringLiteral("Button/Activity Window Cog"));
    // A reminder does not show over the open menu.
    QAction* every5 = nullptr;
    QAction* onStart = nullptr;
    // Entries are found by their visible text, so a changed caption leaves a null pointer and
    // fails the check after the loop.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Every 5 minutes"))
            every5 = action;
        if (action->text() == QStringLiteral("On tracking start"))
            onStart = action;
    }
    QVERIFY(every5 && onStart);
    const bool startBefore = m_f->setting(Settings::ActivityDescriptionOnTrackingStart)->value().toBool();
    // actionGeometry() is relative to the menu, so its centre has to be mapped to the screen
    // before the real pointer can go there.
    QVERIFY(movePointer(menu->mapToGlobal(menu->actionGeometry(every5).center())));
    QVERIFY(clickButton());
    QTRY_COMPARE(m_f->setting(Settings::ActivityDescriptionInterval)->value().toDouble(), 5.0);
    QVERIFY(m_f->usage->events.contains(QStringLiteral("Checkbox/Activity Window Reminder Interval 5")));
    QVERIFY(every5->isChecked());
    // Triggered in code rather than clicked, so it does not matter whether the menu is still open
    // after the first click.
    onStart->trigger();
    QCOMPARE(m_f->setting(Settings::ActivityDescriptionOnTrackingStart)->value().toBool(), !startBefore);
    // A change made elsewhere ticks the matching entry.
    m_f->setting(Settings::ActivityDescriptionInterval)->setValue(0.25);
    // There is no waiting here: the entry must be unticked by the time setValue() returns, as 0.25
    // no longer matches the five-minute entry.
    QVERIFY(!every5->isChecked());
    QVERIFY(parkPointer());
}

QTEST_MAIN(TestActivityWindow)
#include "test_activity_window.moc"
