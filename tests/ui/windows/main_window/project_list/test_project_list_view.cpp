// The project list view inside the real page, signed in against the fake API
// server: hit test and selection on release, drag and inertia, keys, the
// handle's menu with rename and delete, and the painted rows.
#include "support/ProjectListFixture.h"

#include "tracking/activity/activity_manager/CActivityManager.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QUrlQuery>

using namespace PN::Test;

namespace {

// Records the key presses that reach the top-level window, i.e. that the list
// did not consume.
class KeyProbe : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    QList<int> keys;
};

struct ViewFixture : ProjectListFixture
{
    int apollo = 0, gemini = 0, mercury = 0, skylab = 0, voyager = 0;

    // Own Apollo, Gemini, Mercury and Voyager (with requirements), and Skylab of
    // another user; sorted by name.
    void startWithProjects(const QString& firstName = QStringLiteral("Apollo"))
    {
        apollo = app.backend->addProject(firstName, app.userId);
        gemini = app.backend->addProject(QStringLiteral("Gemini"), app.userId);
        mercury = app.backend->addProject(QStringLiteral("Mercury"), app.userId);
        const int other = app.backend->addUser(QStringLiteral("neil@example.org"), QStringLiteral("x"));
        skylab = app.backend->addProject(
            QStringLiteral("Skylab, a station whose name is far too long for one row of the list"), other);
        app.backend->addMember(skylab, app.userId);
        voyager = app.backend->addProject(QStringLiteral("Voyager"), app.userId,
                                          QJsonObject{{QStringLiteral("screenshots"), true},
                                                      {QStringLiteral("screenshots_interval"), 10},
                                                      {QStringLiteral("manual_time_entry"), true}});
        start(5);
        app.manager->settingList()->setting(PN::Core::Settings::ProjectSorting)->setValue(2);
        showPage();
    }

    void click(const QPoint& point)
    {
        QTest::mousePress(view(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(view(), Qt::LeftButton, {}, point);
    }

    QImage grab() { return view()->grab().toImage(); }
};

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
}

// The rightmost x of a pixel darker than light grey in a row's text band; -1 when none.
int rightmostInk(const QImage& image, int top, int fromX, int toX, int threshold = 0xd0)
{
    int rightmost = -1;
    for (int x = fromX; x < toX; ++x)
        for (int y = top + 6; y < top + 23; ++y)
            if (qGray(pixel(image, x, y).rgb()) < threshold)
                rightmost = x;
    return rightmost;
}

// How a box came up: the window it belongs to, where, and with which icon.
struct SBoxLook
{
    QWidget* owner = nullptr;
    QRect geometry;
    bool stockIcon = true;
    bool clipped = true;
};

// Answers the next modal box: records its text and clicks the button with that text.
void answerBox(const QString& buttonText, QString* text, QStringList* buttons, QString* defaultButton,
               SBoxLook* look = nullptr)
{
    QTimer::singleShot(200, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (look) {
            look->owner = box->parentWidget();
            look->geometry = box->frameGeometry();
            look->stockIcon = box->icon() != QMessageBox::NoIcon || box->iconPixmap().isNull();
            look->clipped = box->layout()->totalHeightForWidth(box->width()) > box->height();
        }
        *text = box->text();
        for (QAbstractButton* button : box->buttons())
            buttons->append(button->text());
        *defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == buttonText)
                button->click();
    });
}

} // namespace

class TestProjectListView : public QObject
{
    Q_OBJECT

private slots:
    void hitTestAndSelectOnRelease()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        QCOMPARE(f.rowOf(f.apollo), 0);
        QCOMPARE(view->projectIdAt(QPoint(50, 0)), f.apollo);
        QCOMPARE(view->projectIdAt(QPoint(50, 28)), f.apollo);
        for (int y = 29; y <= 33; ++y)
            QCOMPARE(view->projectIdAt(QPoint(50, y)), 0);
        QCOMPARE(view->projectIdAt(QPoint(50, 34)), f.gemini);
        QCOMPARE(view->projectIdAt(QPoint(50, 5 * 34 - 6)), f.voyager);
        QCOMPARE(view->projectIdAt(QPoint(50, 5 * 34)), 0);
        QCOMPARE(view->projectIdAt(QPoint(50, -1)), 0);

        f.page->selectProject(f.apollo, false);
        QSignalSpy selected(view, &CProjectListView::projectSelected);
        QTest::mousePress(view, Qt::LeftButton, {}, f.rowCentre(f.gemini));
        QCOMPARE(view->selectedProjectId(), f.apollo);
        QTest::mouseRelease(view, Qt::LeftButton, {}, f.rowCentre(f.gemini));
        QCOMPARE(view->selectedProjectId(), f.gemini);
        QCOMPARE(view->accessibleName(), QStringLiteral("Gemini"));
        // The gap, below the last row and the selected row again: nothing.
        selected.clear();
        f.click(QPoint(100, 34 + 31));
        f.click(QPoint(100, 5 * 34 + 10));
        f.click(f.rowCentre(f.gemini));
        QCOMPARE(view->selectedProjectId(), f.gemini);
        QCOMPARE(selected.size(), 0);
    }

    void dragEndingOnAnotherRowKeepsSelection()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        f.page->selectProject(f.apollo, false);
        QTest::mousePress(view, Qt::LeftButton, {}, f.rowCentre(f.gemini));
        QTest::mouseMove(view, f.rowCentre(f.gemini) + QPoint(0, 10));
        QTest::mouseMove(view, f.rowCentre(f.mercury));
        QTest::mouseRelease(view, Qt::LeftButton, {}, f.rowCentre(f.mercury));
        QCOMPARE(view->selectedProjectId(), f.apollo);
        // A small drag within one row still selects it.
        QTest::mousePress(view, Qt::LeftButton, {}, f.rowCentre(f.mercury));
        QTest::mouseMove(view, f.rowCentre(f.mercury) + QPoint(3, 2));
        QTest::mouseRelease(view, Qt::LeftButton, {}, f.rowCentre(f.mercury) + QPoint(3, 2));
        QCOMPARE(view->selectedProjectId(), f.mercury);
    }

    // Thirty rows: a 30 px last step goes on by 7/8 of the last step every 50 ms.
    void inertiaAndKeys()
    {
        ProjectListFixture f;
        for (int i = 0; i < 30; ++i)
            f.app.backend->addProject(QStringLiteral("Project %1").arg(i, 2, 10, QLatin1Char('0')), f.app.userId);
        f.start(30);
        f.app.manager->settingList()->setting(PN::Core::Settings::ProjectSorting)->setValue(2);
        f.showPage();
        CProjectListView* view = f.view();
        QScrollBar* bar = f.page->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(bar->maximum() > 400);
        bar->setValue(0);
        QList<int> values;
        connect(bar, &QScrollBar::valueChanged, bar, [&values](int value) { values.append(value); });
        const QPoint start(150, 200);
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        QTest::mouseMove(view, start - QPoint(0, 30));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start - QPoint(0, 30));
        QTRY_VERIFY_WITH_TIMEOUT(!view->inertiaTimer()->isActive(), 10000);
        QList<int> steps;
        for (int i = 0; i < values.size(); ++i)
            steps.append(values.at(i) - (i == 0 ? 0 : values.at(i - 1)));
        QCOMPARE(steps, (QList<int>{30, 26, 22, 19, 16, 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1}));
        // A release after a last step of 0 px scrolls no further. The view
        // moves under the pointer, so the pointer's second place in the view
        // is its first place on the screen.
        values.clear();
        QTest::mousePress(view, Qt::LeftButton, {}, start + QPoint(0, 200));
        QTest::mouseMove(view, start + QPoint(0, 190));
        QTest::mouseMove(view, start + QPoint(0, 200));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(0, 200));
        QTest::qWait(200);
        QCOMPARE(values.size(), 1);

        // Keys: Down and Up move the selection and are consumed (the scroll area
        // would step otherwise); Up on the first row is reported.
        const auto ordered = view->orderedProjects();
        f.page->selectProject(ordered.at(1).id, true);
        bar->setValue(0);
        KeyProbe probe;
        f.window->installEventFilter(&probe);
        QSignalSpy upOnFirst(view, &CProjectListView::keyUpPressedOnFirstItem);
        QSignalSpy toggle(view, &CProjectListView::toggleTrackingRequested);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->selectedProjectId(), ordered.at(2).id);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->selectedProjectId(), ordered.at(0).id);
        QCOMPARE(upOnFirst.size(), 0);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(upOnFirst.size(), 1);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(probe.keys, QList<int>{});
        // Return asks for a toggle and is passed on, also to the main window.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(toggle.size(), 1);
        QCOMPARE(probe.keys, QList<int>{Qt::Key_Return});
        view->clearSelection();
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(toggle.size(), 1);
        QCOMPARE(probe.keys.size(), 2);
        // While tracking Up and Down are not the list's: the scroll area steps.
        f.tracking->startTrackingWithLastActivity(ordered.at(0).id);
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(bar->value() > 0);
        QCOMPARE(view->selectedProjectId(), ordered.at(0).id);
    }

    void handleMenuRenamesInPlace()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        QSignalSpy editing(view, &CProjectListView::editProjectNameInProgress);
        // Another user's project: the handle area is an ordinary press.
        f.page->selectProject(f.apollo, false);
        f.click(f.rowCentre(f.skylab, view->width() - 10));
        QVERIFY(!view->contextMenu()->isVisible());
        QCOMPARE(view->selectedProjectId(), f.skylab);
        // An own one: the menu, and the row becomes selected.
        QTest::mousePress(view, Qt::LeftButton, {}, f.rowCentre(f.gemini, view->width() - 10));
        QTRY_VERIFY(view->contextMenu()->isVisible());
        QCOMPARE(view->selectedProjectId(), f.gemini);
        QCOMPARE(f.usage->events.last(), QStringLiteral("Button/Edit/Delete Project Menu Handle"));
        const auto actions = view->contextMenu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Edit..."));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Delete"));
        actions.at(0)->trigger();
        view->contextMenu()->hide();
        CCreateEditProjectWidget* editor = view->nameEditor();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->geometry(), QRect(0, 1 + 34 * f.rowOf(f.gemini), view->width(), 29));
        QCOMPARE(editor->edit()->text(), QStringLiteral("Gemini"));
        QCOMPARE(editing.last().first().toBool(), true);
        QTest::keyClicks(editor->edit(), QStringLiteral("Gemini II"));
        QTest::keyClick(editor->edit(), Qt::Key_Return);
        QVERIFY(f.app.server.waitForRequests("PUT", QStringLiteral("/projects/:id"), 1, 10000));
        const auto put = f.app.server.requests("PUT", QStringLiteral("/projects/:id")).first();
        QCOMPARE(put.path, QStringLiteral("/projects/%1").arg(f.gemini));
        QTRY_VERIFY_WITH_TIMEOUT(editor->isHidden(), 15000);
        QCOMPARE(editing.last().first().toBool(), false);
        QCOMPARE(f.projects()->project(f.gemini).name, QStringLiteral("Gemini II"));
    }

    void deleteAsksWithTheNameEscaped()
    {
        ViewFixture f;
        f.startWithProjects(QStringLiteral("<b>x</b>"));
        CProjectListView* view = f.view();
        view->setFocus();
        // Another user's project: no box, nothing sent.
        f.page->selectProject(f.skylab, false);
        QString text;
        QStringList buttons;
        QString defaultButton;
        answerBox(QStringLiteral("Yes, Delete it"), &text, &buttons, &defaultButton);
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::qWait(400);
        QVERIFY(text.isEmpty());
        // An own one: the box, "No" first keeps it, "Yes" sends DELETE.
        f.page->selectProject(f.apollo, false);
        // In the middle of the screen, so that no screen edge stops the box.
        QWidget* window = view->window();
        window->move(window->screen()->availableGeometry().center() - window->rect().center());
        SBoxLook look;
        answerBox(QStringLiteral("No, Keep it"), &text, &buttons, &defaultButton, &look);
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY(text.startsWith(QStringLiteral("<b>Delete &lt;b&gt;x&lt;/b&gt;?</b><br />")));
        // Our icon, and centred on the window it asks about.
        QVERIFY(!look.stockIcon);
        QCOMPARE(look.owner, view->window());
        const QPoint offset = look.geometry.center() - view->window()->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        // Its long text wraps to the window's width rather than spilling past its edges.
        QVERIFY2(look.geometry.width() <= window->frameGeometry().width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(look.geometry.width()).arg(window->frameGeometry().width())));
        QVERIFY(!look.clipped);
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains(QStringLiteral("Yes, Delete it")));
        QCOMPARE(defaultButton, QStringLiteral("No, Keep it"));
        QTest::qWait(300);
        QCOMPARE(f.app.server.requests("DELETE", QStringLiteral("/projects/:id")).size(), 0);
        answerBox(QStringLiteral("Yes, Delete it"), &text, &buttons, &defaultButton);
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY(f.app.server.waitForRequests("DELETE", QStringLiteral("/projects/:id"), 1, 10000));
        QCOMPARE(f.app.server.requests("DELETE", QStringLiteral("/projects/:id")).first().path,
                 QStringLiteral("/projects/%1").arg(f.apollo));
    }

    // Screen readers see a row per project, named and in the order shown, with
    // the selected one selected; and the handle's menu with its two items.
    void accessibleRowsAndMenu()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        f.page->selectProject(f.gemini, false);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        const auto ordered = view->orderedProjects();
        QCOMPARE(list->childCount(), int(ordered.size()));
        for (int i = 0; i < ordered.size(); ++i) {
            QAccessibleInterface* row = list->child(i);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::Name), ordered.at(i).name);
            QCOMPARE(row->state().selected, ordered.at(i).id == f.gemini);
            QCOMPARE(list->indexOfChild(row), i);
            QCOMPARE(row->parent(), list);
            // Where the row is painted, and found there again.
            const QPoint centre = view->mapToGlobal(f.rowCentre(ordered.at(i).id, 40));
            QVERIFY(row->rect().contains(centre));
            QCOMPARE(list->childAt(centre.x(), centre.y()), row);
        }

        QTest::mousePress(view, Qt::LeftButton, {}, f.rowCentre(f.gemini, view->width() - 10));
        QTRY_VERIFY(view->contextMenu()->isVisible());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(view->contextMenu());
        QVERIFY(menu);
        QCOMPARE(menu->childCount(), 2);
        QCOMPARE(menu->child(0)->text(QAccessible::Name), QStringLiteral("Edit..."));
        QCOMPARE(menu->child(1)->text(QAccessible::Name), QStringLiteral("Delete"));
        QCOMPARE(menu->child(0)->role(), QAccessible::MenuItem);
        view->contextMenu()->hide();
    }

    void rowPainting()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        const int w = view->width();
        f.page->selectProject(f.gemini, false);
        QTest::mouseMove(view, f.rowCentre(f.mercury));
        const int geminiTop = 1 + 34 * f.rowOf(f.gemini);
        const int mercuryTop = 1 + 34 * f.rowOf(f.mercury);
        // The hover arrives with the pointer's event: wait for it on the hovered row.
        QTRY_COMPARE(pixel(f.grab(), 13, mercuryTop + 14).name(), QStringLiteral("#b2e2ca"));
        QImage image = f.grab();
        QCOMPARE(pixel(image, w / 2, geminiTop).name(), QStringLiteral("#59bb85"));
        QCOMPARE(pixel(image, 13, geminiTop + 14).name(), QStringLiteral("#75b692"));
        QCOMPARE(pixel(image, 13, mercuryTop + 14).name(), QStringLiteral("#b2e2ca"));
        const QColor hoverFrame = pixel(image, w / 2, mercuryTop);
        QVERIFY(hoverFrame.red() == hoverFrame.green() && hoverFrame.green() == hoverFrame.blue());
        QVERIFY2(hoverFrame.red() >= 0xc1 && hoverFrame.red() < 0xf8, qPrintable(hoverFrame.name()));
        // Plain rows: the outer dot only.
        const int apolloTop = 1 + 34 * f.rowOf(f.apollo);
        QCOMPARE(pixel(image, 13, apolloTop + 14).name(), QStringLiteral("#e6e6e6"));

        // Own rows carry the handle; another user's row has none, so its name
        // fills the budget width - 1 - 33 (with a handle it would end 22 px
        // earlier) without passing it.
        const int skylabTop = 1 + 34 * f.rowOf(f.skylab);
        QVERIFY(rightmostInk(image, apolloTop, w - 15, w - 7) >= 0);
        const int budgetEnd = 28 + w - 1 - 33;
        const int skylabEnd = rightmostInk(image, skylabTop, 28, w);
        QVERIFY2(skylabEnd <= budgetEnd && skylabEnd > budgetEnd - 15, qPrintable(QString::number(skylabEnd)));

        // While tracking every name but the selected one is #e6e6e6.
        f.tracking->startTrackingWithLastActivity(f.gemini);
        QTest::qWait(100);
        image = f.grab();
        QCOMPARE(rightmostInk(image, apolloTop, 28, w - 30, 0xe5), -1);
        QVERIFY(rightmostInk(image, apolloTop, 28, w - 30, 0xe7) >= 0);
        QVERIFY(rightmostInk(image, geminiTop, 28, w - 30, 0x90) >= 0);
    }

    void requirementsTooltip()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        view->repaint();
        const int top = 1 + 34 * f.rowOf(f.voyager);
        const int l = view->width() - 22;
        QTest::mouseMove(view, QPoint(l - 12, top + 13));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Client set tracking requirements for this project:\n"
                                                  "\u2022 Take Screenshots\n"
                                                  "\u2022 Screenshot Interval: 10 minutes"));
        // Off the badge the tooltip goes.
        QTest::mouseMove(view, QPoint(100, top + 13));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Offline: the offline project first with its dashed outline, a marker on the
    // tracked project whose tooltip grows with the tracked seconds.
    void offlineRows()
    {
        ViewFixture f;
        f.startWithProjects();
        CProjectListView* view = f.view();
        const auto activities = f.app.manager->activityManager();
        f.goOffline();
        QTRY_COMPARE(f.rowOf(-1), 0);
        QVERIFY(view->selectedProjectId() != -1);
        view->repaint();
        QImage image = f.grab();
        int orange = 0;
        for (int x = 0; x < view->width(); ++x) {
            const QColor c = pixel(image, x, 1);
            if (c.red() > 0xe0 && c.red() > c.green() + 0x20 && c.green() > c.blue() + 0x30)
                ++orange;
        }
        QVERIFY2(orange > view->width() / 4, qPrintable(QString::number(orange)));
        QVERIFY(view->syncButton()->isHidden());

        // The activity tracks as long as the ticks say.
        qint64 trackedMs = 0;
        auto* manager = dynamic_cast<CActivityManager*>(activities.get());
        QVERIFY(manager);
        manager->setMonotonicClock([&trackedMs] { return trackedMs; });
        const PN::Api::ActivityId activity = activities->createActivity(f.gemini, QString(), false);
        f.tracking->startTrackingWithLastActivity(f.gemini);
        trackedMs = 30000;
        f.tracking->tick(activity, 30);
        view->repaint();
        const int top = 1 + 34 * f.rowOf(f.gemini);
        const QPoint marker(view->width() - 13, top + 14);
        QTest::mouseMove(view, marker);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("You have 30 s of unsynced time on this project.\n"
                                                  "This time will be synced once you're online."));
        trackedMs = 95000;
        f.tracking->tick(activity, 95);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("You have 01 m of unsynced time on this project.\n"
                                                      "This time will be synced once you're online."));
    }
};

QTEST_MAIN(TestProjectListView)
#include "test_project_list_view.moc"
