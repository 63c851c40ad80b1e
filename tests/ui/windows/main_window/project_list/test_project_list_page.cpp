// The project list page on the real services, signed in against the fake API
// server: the sort box and setting 50, the tracking button's states and lock,
// the status line, the default selection and creating a project.
#include "support/ProjectListFixture.h"

#include "core/settings/CSetting.h"
#include "ui/widgets/CAdaptiveStackedWidget.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/widgets/UiPalette.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QToolTip>
#include <QUrlQuery>

using namespace PN::Test;

namespace {

// Reduces the projects to their ids, so that one QCOMPARE checks both the content and the order.
QList<int> ids(const PN::Api::ProjectList& list)
{
    QList<int> result;
    for (const auto& p : list)
        result.append(p.id);
    return result;
}

// The leftmost logical x in a row where its text is drawn (darker than the row's
// background); -1 when the row holds no text.
int leftmostInk(const QImage& image, const QRect& row)
{
    // The row is in logical pixels but the grabbed image in device pixels, so at a ratio of 2 the
    // point (10, 20) is read at (20, 40).
    const qreal ratio = image.devicePixelRatio();
    // Columns form the outer loop, so the first hit is the leftmost one. Four pixels at the top
    // and bottom are left out to keep row edges from counting as text. The highlight #bae9cf has a
    // grey value of 212, above the limit of 176 (0xb0), so it is not taken for text.
    for (int x = row.left(); x <= row.right(); ++x)
        for (int y = row.top() + 4; y < row.bottom() - 4; ++y)
            if (qGray(image.pixelColor(QPointF(x, y).toPoint() * ratio).rgb()) < 0xb0)
                return x;
    return -1;
}

} // namespace

// The tests build their own fixture, and the situation is prepared on the fake server before the
// page is shown.
class TestProjectListPage : public QObject
{
    Q_OBJECT

private slots:
    // Follows one choice through its effects: the stored setting, the usage event, the order in
    // the view and the width of the box. The state before the choice is checked first, so that the
    // effects can be put down to it.
    void sortBoxAndSetting()
    {
        ProjectListFixture f;
        const int old = f.app.backend->addProject(QStringLiteral("Old"), f.app.userId);
        const int newest = f.app.backend->addProject(QStringLiteral("Newest"), f.app.userId);
        const int middle = f.app.backend->addProject(QStringLiteral("Middle"), f.app.userId);
        // Old is set 30 days back and Middle 3 days, while Newest keeps its fresh date. The
        // projects were added in another order than the one expected, so an unsorted list would
        // not pass.
        f.app.backend->setProjectCreatedAt(old, QDateTime::currentDateTimeUtc().addDays(-30));
        f.app.backend->setProjectCreatedAt(middle, QDateTime::currentDateTimeUtc().addDays(-3));
        f.start(3);
        CProjectListPage* page = f.showPage();
        QComboBox* box = page->sortComboBox();
        QCOMPARE(box->count(), 6);
        QCOMPARE(box->itemText(1), QStringLiteral("Sort by Last Tracked (desc) "));
        QCOMPARE(box->currentText(), QStringLiteral("Sort by Last Tracked (asc)"));
        QCOMPARE(f.view()->sortingMethod(), 0);
        // Showing the default choice is not a choice by the user: it records no event and stores
        // no setting.
        QVERIFY(f.usage->events.isEmpty());
        QVERIFY(!QSettings(f.app.settingsPath(), QSettings::IniFormat).contains(QStringLiteral("project-sorting")));

        box->setCurrentIndex(4);
        // Read by path through a separate QSettings object, so the value is checked where it is
        // stored and not in the page.
        QCOMPARE(QSettings(f.app.settingsPath(), QSettings::IniFormat).value(QStringLiteral("project-sorting")).toInt(),
                 4);
        QCOMPARE(f.usage->events, QStringList{QStringLiteral("Combobox/Project Sorter")});
        // Value 4 shows the newest project first, although its label says ascending.
        QCOMPARE(ids(f.view()->orderedProjects()), (QList<int>{newest, middle, old}));
        const int width = box->width();
        // The box is fitted to its current text plus 35 px: a text 150 px wide gives a box of 185
        // px.
        QCOMPARE(width, box->fontMetrics().boundingRect(box->currentText()).width() + 35);

        // The open list: rows 30 px apart as the sheet asks, the current one highlighted.
        box->showPopup();
        QAbstractItemView* list = box->view();
        // The popup may take a moment to appear, and the row rectangles and the grab below need it
        // laid out.
        QTRY_VERIFY(list->isVisible());
        const QRect first = list->visualRect(list->model()->index(0, 0));
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // Measured from top to top, so spacing between the rows would count too.
        QCOMPARE(second.top() - first.top(), 30);
        const QRect current = list->visualRect(list->model()->index(box->currentIndex(), 0));
        const QImage shown = list->viewport()->grab().toImage();
        // A point 3 px from the right edge at mid-height lies beyond the text, so its colour is
        // the row's background.
        const QPoint blank(current.right() - 3, current.center().y());
        QCOMPARE(shown.pixelColor(blank * shown.devicePixelRatio()), QColor(0xba, 0xe9, 0xcf));
        // Its text starts where the other rows' do, none cut at the left edge.
        const int other = box->currentIndex() == 0 ? 1 : 0;
        // Index 4 is current at this point, so the row compared with it is the first one.
        const QRect otherRow = list->visualRect(list->model()->index(other, 0));
        QCOMPARE(leftmostInk(shown, current), leftmostInk(shown, otherRow));
        // If no text were found in either row, both results would be -1 and the comparison above
        // would pass; this rules that out.
        QVERIFY(leftmostInk(shown, current) > 0);
        box->hidePopup();
    }

    // A stored value outside the choices reaches the list unchanged: by name.
    void storedSortingOutsideTheChoices()
    {
        ProjectListFixture f;
        f.app.backend->addProject(QStringLiteral("b"), f.app.userId);
        f.app.backend->addProject(QStringLiteral("C"), f.app.userId);
        f.app.backend->addProject(QStringLiteral("A"), f.app.userId);
        f.start(3);
        // Stored before the page is shown, so the page meets 9 as a value saved earlier. The box
        // itself offers only the indexes 0 to 5.
        f.app.manager->settingList()->setting(PN::Core::Settings::ProjectSorting)->setValue(9);
        f.showPage();
        QCOMPARE(f.view()->sortingMethod(), 9);
        QStringList names;
        for (const auto& p : f.view()->orderedProjects())
            names.append(p.name);
        // Upper case sorts before lower case by character code: "C" is 67 and "b" is 98. An order
        // that ignored case would put "b" second.
        QCOMPARE(names, (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("b")}));
        QVERIFY(f.usage->events.isEmpty());
    }

    // State 0 is disabled, 1 is enabled but only explains that there is no project, and 2 can
    // start tracking.
    void trackingButtonStates_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("state");
        QTest::newRow("empty while fetching") << QStringLiteral("fetching") << 0;
        QTest::newRow("empty after the fetch") << QStringLiteral("empty") << 1;
        QTest::newRow("online, a project") << QStringLiteral("project") << 2;
        QTest::newRow("online, nothing selected") << QStringLiteral("none") << 0;
        QTest::newRow("online, offline project") << QStringLiteral("offlineProject") << 0;
        QTest::newRow("offline, nothing selected") << QStringLiteral("offlineNone") << 0;
        QTest::newRow("offline, a project") << QStringLiteral("offlineWithProject") << 2;
    }

    // The situation is built in two steps: what the server holds before the page is shown, then
    // connection and selection on the open page.
    void trackingButtonStates()
    {
        QFETCH(QString, situation);
        QFETCH(int, state);
        ProjectListFixture f;
        int apollo = 0;
        // Stays 0 in the two situations without a project, which later makes the fixture start
        // with a count of 0.
        if (situation != QLatin1String("fetching") && situation != QLatin1String("empty"))
            apollo = f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        if (situation == QLatin1String("fetching")) {
            // A request that is never answered keeps the fetch in progress for the rest of the
            // test. For the same reason the test waits for the fetch to begin and not for a
            // finished list.
            f.app.server.setReply("GET", QStringLiteral("/projects"), SScriptedReply::noAnswer());
            f.app.start();
            f.app.signIn();
            f.projects()->update();
            QTRY_VERIFY(f.projects()->isGetProjectListInProgress());
        } else {
            f.start(apollo ? 1 : 0);
        }
        CProjectListPage* page = f.showPage();
        if (situation == QLatin1String("offlineProject")) {
            // The id -1 stands for the offline project.
            f.app.manager->activityManager()->createActivity(-1, QString(), false);
            // The offline project shows while offline activities exist.
            f.goOffline();
            // The scripted ping replies are removed before the checker is set to available, so
            // that they cannot speak against the new state.
            f.app.server.clearReplies("GET", QStringLiteral("/ping"));
            f.app.manager->availabilityChecker()->setAvailable(true);
            // Makes sure the project is really in the list; otherwise state 0 could simply come
            // from nothing being selected.
            QVERIFY(f.projects()->project(-1).id == -1);
            page->selectProject(-1, false);
        } else if (situation == QLatin1String("none")) {
            // The page selects a project by itself when it can, so an empty selection has to be
            // made after it is shown.
            f.view()->clearSelection();
        } else if (situation == QLatin1String("offlineNone")) {
            f.goOffline();
            // Cleared after going offline, so that a selection made during the change does not
            // remain.
            f.view()->clearSelection();
        } else if (situation == QLatin1String("offlineWithProject")) {
            f.goOffline();
            page->selectProject(apollo, false);
        } else if (situation == QLatin1String("project")) {
            page->selectProject(apollo, false);
        }
        QCOMPARE(page->trackingButton()->state(), state);
        // State 1 must stay enabled, because the click below has to reach the button to bring up
        // the explanation.
        QCOMPARE(page->trackingButton()->isEnabled(), state != 0);
        if (situation == QLatin1String("empty")) {
            QTest::mouseClick(page->trackingButton(), Qt::LeftButton);
            QTRY_VERIFY(QToolTip::isVisible());
            QVERIFY(QToolTip::text().startsWith(QStringLiteral("There is no project to track your time on.")));
            // The click only explained; it did not ask the tracking manager to start anything.
            QVERIFY(f.tracking->startRequests.isEmpty());
        }
        // The empty list looks different in the two cases: a loader while the fetch runs, the hint
        // once it is known that there are no projects.
        if (situation == QLatin1String("fetching"))
            QVERIFY(f.view()->loaderLabel()->isVisible());
        if (situation == QLatin1String("empty"))
            QTRY_VERIFY(f.view()->noProjectsHint()->isVisible());
    }

    // With the program's tracking manager: Return toggles through the button
    // (red "Stop Tracking", then green), a double click acts once, and the
    // tracked project becomes selected.
    void trackingButtonToggles()
    {
        ProjectListFixture f;
        const int apollo = f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        const int gemini = f.app.backend->addProject(QStringLiteral("Gemini"), f.app.userId);
        f.start(2);
        // Set before the page is shown. From here on the manager comes from app.manager, and the
        // fixture's own test manager plays no part.
        f.useRealTracking = true;
        CProjectListPage* page = f.showPage();
        auto tracking = f.app.manager->trackingManager();
        // Counts starts and stops together from before the first one, for the total checked after
        // the double click.
        QSignalSpy changes(tracking.get(), &CAbstractTrackingManager::trackingChanged);
        CStateFeedbackButton* button = page->trackingButton();
        page->selectProject(apollo, false);
        // The key goes to the list, not the button; the list asks for the toggle and the page
        // carries it out.
        f.view()->setFocus();
        QTest::keyClick(f.view(), Qt::Key_Return);
        // The program's manager need not start within the key press, unlike the test manager,
        // hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(tracking->isTracking(), 10000);
        QCOMPARE(tracking->projectId(), apollo);
        QCOMPARE(button->text(), QStringLiteral("Stop Tracking"));
        QCOMPARE(button->backgroundColor(), PN::Ui::kRed);
        QCOMPARE(f.usage->events.last(), QStringLiteral("Button/Main Window Start Tracking"));
        // The button is locked for a while after a toggle. Clicking before it is enabled again
        // would lose the first click as well.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 2000);
        // A double click: the second click meets the locked button.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!tracking->isTracking(), 10000);
        // Leaves time for a second toggle to start tracking again if the second click had been
        // accepted.
        QTest::qWait(700);
        QVERIFY(!tracking->isTracking());
        // One start and one stop. A second click that took effect would have made it three.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(button->text(), QStringLiteral("Start Tracking"));
        QCOMPARE(button->backgroundColor(), PN::Ui::kGreen);
        QVERIFY(button->isEnabled());
        // Started elsewhere (tray, hot key): the tracked project is selected.
        tracking->requestStart(gemini, QString(), false);
        // Apollo was selected until now, so the change to Gemini can only come from the tracking
        // that began outside the page.
        QTRY_VERIFY_WITH_TIMEOUT(tracking->isTracking(), 10000);
        QCOMPARE(page->selectedProjectId(), gemini);
        tracking->requestStop();
        // Tracking is stopped, and the stop awaited, before the fixture goes away.
        QTRY_VERIFY_WITH_TIMEOUT(!tracking->isTracking(), 10000);
    }

    // The icon index goes with the text: 0 without a connection, 1 while syncing, 2 when synced.
    // The comparisons follow at once, so the line has to change within the call that caused it.
    void statusLine()
    {
        ProjectListFixture f;
        const int apollo = f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        f.start(1);
        CProjectListPage* page = f.showPage();
        auto uploads = f.app.manager->uploadMonitor();
        uploads->setUploadActive(apollo, true);
        QVERIFY(page->statusLabel()->isVisible());
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Syncing tracked data..."));
        QCOMPARE(page->statusIconStack()->currentIndex(), 1);
        uploads->setUploadActive(apollo, false);
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Tracked time synced"));
        QCOMPARE(page->statusIconStack()->currentIndex(), 2);
        // The missing connection takes precedence over the "synced" text shown just before.
        f.goOffline();
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("No Internet connection"));
        QCOMPARE(page->statusIconStack()->currentIndex(), 0);
        f.app.server.clearReplies("GET", QStringLiteral("/ping"));
        // Back online first, so that signing out is the only change left to explain the hidden
        // line.
        f.app.manager->availabilityChecker()->setAvailable(true);
        f.app.signOut();
        QVERIFY(page->statusLabel()->isHidden());
        QVERIFY(page->statusIconStack()->isHidden());
    }

    // With nothing selected the most recently worked project is chosen, never
    // the offline project while online.
    void defaultSelectionByRecentWork()
    {
        ProjectListFixture f;
        f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        const int gemini = f.app.backend->addProject(QStringLiteral("Gemini"), f.app.userId);
        f.start(2);
        CProjectListPage* page = f.showPage();
        // Offline activities keep the offline project in the list once online again.
        f.app.manager->activityManager()->createActivity(-1, QString(), false);
        f.goOffline();
        f.app.server.clearReplies("GET", QStringLiteral("/ping"));
        f.app.manager->availabilityChecker()->setAvailable(true);
        // The offline project must be present for the test to mean something: only then does the
        // page have to pass it over.
        QCOMPARE(f.projects()->project(-1).id, -1);
        // Gives Gemini the recent work. Apollo was added first, so taking simply the first project
        // would fail the check.
        f.app.manager->workLog()->insertItem(gemini, 60);
        // Removes whatever the page selected when it was shown, because a selection that exists
        // would be kept.
        f.view()->clearSelection();
        // Announces the unchanged list again, as after a refresh; this is what makes the page
        // choose a project.
        emit f.projects()->itemsChanged(f.projects()->items());
        QCOMPARE(page->selectedProjectId(), gemini);
    }

    // " Alpha " + Return: "Alpha" is sent, Save shows "Saving" over 95 px, then
    // the new project is selected and scrolled into view.
    void createProjectFlow()
    {
        ProjectListFixture f;
        // Two-digit numbers make the order by name the same as the numeric one: "Project 02" comes
        // before "Project 10", which "Project 2" would not.
        for (int i = 0; i < 20; ++i)
            f.app.backend->addProject(QStringLiteral("Project %1").arg(i, 2, 10, QLatin1Char('0')), f.app.userId);
        f.start(20);
        // Name A-Z puts the new project last of all.
        f.app.manager->settingList()->setting(PN::Core::Settings::ProjectSorting)->setValue(3);
        CProjectListPage* page = f.showPage();
        QSignalSpy requested(page, &CProjectListPage::showCreateProjectInputRequested);
        f.view()->setFocus();
        QTest::keyClick(f.view(), Qt::Key_Plus);
        // The page only asks for the input to be shown. The test then plays the part of the
        // receiver and calls showCreateProjectInput() itself.
        QCOMPARE(requested.size(), 1);
        page->showCreateProjectInput();
        CCreateEditProjectWidget* editor = page->createProjectWidget();
        QVERIFY(editor->isVisible());
        // Opening the input clears the selection; id 0 means that no project is selected.
        QCOMPARE(page->selectedProjectId(), 0);
        // Down goes to the list; Up on its first row back to the editor.
        QTest::keyClick(editor->edit(), Qt::Key_Down);
        QTRY_VERIFY(f.view()->hasFocus());
        QTest::keyClick(f.view(), Qt::Key_Up);
        QTRY_VERIFY(editor->edit()->hasFocus());

        // The server has to create the project itself here instead of sending a canned answer,
        // since the new id and row are checked below.
        f.app.server.queueReply("POST", QStringLiteral("/projects"), SScriptedReply::handle(800));
        QTest::keyClicks(editor->edit(), QStringLiteral(" Alpha "));
        QTest::keyClick(editor->edit(), Qt::Key_Return);
        QTRY_COMPARE(editor->saveButton()->state(), 3);
        QCOMPARE(editor->saveButton()->width(), 95);
        QVERIFY(f.app.server.waitForRequests("POST", QStringLiteral("/projects"), 1, 10000));
        const QUrlQuery body(QString::fromUtf8(f.app.server.requests("POST", QStringLiteral("/projects")).first().body));
        QCOMPARE(body.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Alpha"));
        // The editor closes when the creation is reported, so from here on the new project is in
        // the list.
        QTRY_VERIFY_WITH_TIMEOUT(editor->isHidden(), 15000);
        // The list's own order has the new project at its end, whatever order the view shows; the
        // name check confirms that it is the right one.
        const auto created = f.projects()->items().last();
        QCOMPARE(created.name, QStringLiteral("Alpha"));
        QCOMPARE(page->selectedProjectId(), created.id);
        // Rows count from 0. Sorting value 3 is name Z-A, so the twenty "Project" rows take 0 to
        // 19 and "Alpha" follows as 20.
        QCOMPARE(f.rowOf(created.id), 20);
        QScrollArea* area = page->findChild<QScrollArea*>();
        // Rows begin at 1 px and lie 34 px apart, so row 20 starts at 681 in the list. Scrolled
        // down by 300 it would start at 381 in the viewport.
        const int rowTop = 1 + 34 * 20 - area->verticalScrollBar()->value();
        // The whole 29 px row must fit: starting at 381 it ends at 410, which a viewport 400 px
        // high would cut off. A failure prints the row's top.
        QVERIFY2(rowTop >= 0 && rowTop + 29 <= area->viewport()->height(), qPrintable(QString::number(rowTop)));
    }
};

// Creates the QApplication that the page, its tooltips and the popup need, then runs the slots in
// the order they are declared.
QTEST_MAIN(TestProjectListPage)
#include "test_project_list_page.moc"
