// The manual time entry page in the main window, on the real services and the
// fake server, with "now" from an injected clock.
#include "MainWindowServices.h"

#include "ui/widgets/CDurationEdit.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/windows/main_window/manual_time_entry/CManualTimeEntryPage.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimeEdit>

using namespace PN::Test;

namespace {
// The two projects differ in whether manual entries are allowed, as set in addProjects() below, so
// the selector must offer only the first.
const QString kAllowed = QStringLiteral("Apollo");
const QString kDisallowed = QStringLiteral("Gemini");

// Opens the window on the manual entry page with a fixed "now" and gives short access to the
// page's widgets by object name. It uses the services it is given, so a test has to declare it
// after them.
struct Form
{
    explicit Form(MainWindowServices& s, const QDateTime& now)
        : view(s.createView())
    {
        view->selectPage(6);
        page = view->manualTimeEntryPage();
        // The lambda keeps its own copy of the time. The parameter is a reference to a temporary
        // in the tests, which is gone once the constructor has returned, while the page goes on
        // asking the clock.
        page->setClock([now] { return now; });
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get(), 10000);
    }

    // The names are those of the page's own widgets. A wrong name or type gives a null pointer,
    // not a failed check.
    template <typename T>
    T* child(const char* name) const { return page->findChild<T*>(QLatin1StringView(name)); }
    QTimeEdit* start() const { return child<QTimeEdit>("c_startTimeEdit"); }
    QTimeEdit* end() const { return child<QTimeEdit>("c_endTimeEdit"); }
    CDurationEdit* duration() const { return child<CDurationEdit>("c_durationEdit"); }
    QDateEdit* date() const { return child<QDateEdit>("c_dateEdit"); }
    QString error() const { return child<QLabel>("c_timeEditInfo")->text(); }
    QString endsAt() const { return child<QLabel>("c_workedToEndsLabel")->text(); }
    CStateFeedbackButton* button() const { return child<CStateFeedbackButton>("c_addEntryButton"); }
    QComboBox* projects() const { return child<QComboBox>("c_projectsSelector"); }
    // An input's look is read from its "content_style" property, which the tests expect to be
    // "normal" or "error".
    QString style(QWidget* w) const { return w->property("content_style").toString(); }

    std::unique_ptr<CMainWindowView> view;
    // Belongs to the view and is valid only as long as the view lives.
    CManualTimeEntryPage* page = nullptr;
};

void addProjects(AppFixture& app)
{
    app.backend->addProject(kAllowed, app.userId);
    // The second project carries the server's flag against manual entries. The first is added
    // without the flag and is expected to be allowed.
    app.backend->addProject(kDisallowed, app.userId, QJsonObject{{QStringLiteral("manual_time_entry"), false}});
}

QDateTime today(int hour, int minute)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute));
}
} // namespace

// Each test sets up its own services and a form with a fixed time of day, then drives the widgets
// and reads back the linked fields, the error line and the button. The button's state sums up the
// form: 0 when the entry can't be sent, 2 when it is ready, and 3 while it is being sent.
class TestManualTimeEntryPage : public QObject
{
    Q_OBJECT

private slots:
    void resetFormAndProjects()
    {
        MainWindowServices s(addProjects);
        Form form(s, today(12, 0));
        // An hour ending now, today; only projects that allow manual entries.
        QCOMPARE(form.duration()->minutes(), 60);
        // With the clock at 12:00 and a default length of 60 minutes the entry runs from 11:00 to
        // 12:00.
        QCOMPARE(form.start()->time(), QTime(11, 0));
        QCOMPARE(form.end()->time(), QTime(12, 0));
        QCOMPARE(form.date()->date(), QDate::currentDate());
        QCOMPARE(form.date()->maximumDate(), QDate::currentDate());
        // A form without an error shows a single space and not an empty text, so the checks
        // compare with " ".
        QCOMPARE(form.error(), QStringLiteral(" "));
        QCOMPARE(form.projects()->count(), 1);
        QCOMPARE(form.projects()->itemText(0), kAllowed);
        QCOMPARE(form.projects()->itemData(0).toInt(), s.projectId(kAllowed));
        QCOMPARE(form.button()->state(), 2);
        QCOMPARE(form.button()->text(), QStringLiteral("Add Entry"));

        // Offline the entry cannot be sent.
        s.setAvailable(false);
        // The times are still valid here, so the state changes because of the connection alone,
        // and it comes back with it without any input.
        QCOMPARE(form.button()->state(), 0);
        s.setAvailable(true);
        QCOMPARE(form.button()->state(), 2);
    }

    void timesAreLinkedAndChecked()
    {
        MainWindowServices s(addProjects);
        Form form(s, today(12, 0));
        // Equal bounds.
        form.end()->setTime(form.start()->time());
        // Equal times are refused and not read as an entry of 24 hours.
        QCOMPARE(form.error(), QStringLiteral("The time boundaries must differ."));
        QCOMPARE(form.style(form.start()), QStringLiteral("error"));
        QCOMPARE(form.style(form.end()), QStringLiteral("error"));
        QCOMPARE(form.button()->state(), 0);

        // An end before the start is the next day.
        form.date()->setDate(QDate::currentDate().addDays(-1));
        form.start()->setTime(QTime(22, 0));
        // 01:00 is earlier than 22:00, so it is taken as the next day: two hours to midnight and
        // one after it make 180 minutes. As the entry starts yesterday, it ends today at 01:00,
        // before the fixed 12:00, and is accepted.
        form.end()->setTime(QTime(1, 0));
        QCOMPARE(form.duration()->minutes(), 180);
        // The label uses US English whatever the system's locale, so the expected text is built
        // with that locale, for example "Mar, 5".
        const QString todayText = QLocale(QLocale::English, QLocale::UnitedStates)
                                      .toString(QDate::currentDate(), QStringLiteral("MMM, d"));
        QCOMPARE(form.endsAt(), QStringLiteral("Ends at %1").arg(todayText));
        QCOMPARE(form.error(), QStringLiteral(" "));
        QCOMPARE(form.style(form.start()), QStringLiteral("normal"));
        QCOMPARE(form.button()->state(), 2);

        // The same on today's date ends tomorrow, after now.
        form.date()->setDate(QDate::currentDate());
        // Only the date has changed, which shows that a new date alone repeats the check: the end
        // is now tomorrow at 01:00, past 12:00 today.
        QCOMPARE(form.error(), QStringLiteral("The entry time can't get past now."));
        QCOMPARE(form.style(form.start()), QStringLiteral("error"));
        QCOMPARE(form.style(form.end()), QStringLiteral("error"));
        QCOMPARE(form.button()->state(), 0);

        // A new duration moves the end time.
        form.date()->setDate(QDate::currentDate());
        form.start()->setTime(QTime(9, 15));
        // The start stays and the end follows: 09:15 plus 90 minutes is 10:45. Both lie on the
        // same day, so the "Ends at" label is empty again.
        form.duration()->setMinutes(90);
        QCOMPARE(form.end()->time(), QTime(10, 45));
        QCOMPARE(form.error(), QStringLiteral(" "));
        QCOMPARE(form.endsAt(), QString());
    }

    void addsAnEntry()
    {
        MainWindowServices s(addProjects);
        Form form(s, today(12, 0));
        form.date()->setDate(QDate::currentDate().addDays(-1));
        form.start()->setTime(QTime(22, 0));
        form.end()->setTime(QTime(1, 0));
        form.child<QTextEdit>("c_description")->setPlainText(QStringLiteral("Night shift"));
        s.app.server.clearRequests();
        // Queued before the click so that this reply is the one the entry's request gets.
        s.app.server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"), SScriptedReply::handle(1500));
        form.button()->click();
        QTRY_COMPARE(form.button()->state(), 3);
        // Only the beginning is compared, so the rest of the text is free to vary while the entry
        // is being sent.
        QVERIFY(form.button()->text().startsWith(QStringLiteral("Adding")));
        QCOMPARE(s.usage->events.last(), QStringLiteral("Button/Add Manual Time Entry"));

        QVERIFY(s.app.server.waitForRequests("POST", QStringLiteral("/projects/:project_id/activities"), 1, 20000));
        const SRecordedRequest request =
            s.app.server.requests("POST", QStringLiteral("/projects/:project_id/activities")).first();
        QCOMPARE(request.param(QStringLiteral("project_id")).toInt(), s.projectId(kAllowed));
        // 22:00 to 01:00 is three hours, sent as 3 × 3600 = 10800 seconds.
        QCOMPARE(request.formValue(QStringLiteral("seconds")), QStringLiteral("10800"));
        QCOMPARE(request.formValue(QStringLiteral("description")), QStringLiteral("Night shift"));

        // The green strip, and a fresh form.
        QLabel* message = form.view->notificationPanel()->findChild<QLabel*>(QStringLiteral("c_message"));
        QTRY_COMPARE_WITH_TIMEOUT(message->text(), QStringLiteral("Manual time entry successfully added"), 20000);
        QVERIFY(!form.view->notificationPanel()->styleSheet().contains(QStringLiteral("#cf5050")));
        QCOMPARE(form.child<QTextEdit>("c_description")->toPlainText(), QString());
        // Back to the values worked out from the clock, not the 22:00 of yesterday that was
        // entered.
        QCOMPARE(form.start()->time(), QTime(11, 0));
        QCOMPARE(form.date()->date(), QDate::currentDate());
        QTRY_COMPARE(form.button()->state(), 2);
        QCOMPARE(form.button()->text(), QStringLiteral("Add Entry"));

        // A failure keeps what was typed.
        form.child<QTextEdit>("c_description")->setPlainText(QStringLiteral("Again"));
        // Any text typed before the failure has to survive it, so that the user can send the entry
        // again. This is the opposite of the cleared form after a success.
        s.app.server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"), SScriptedReply::respond(422));
        form.button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(message->text(), QStringLiteral("Failed to add a manual time entry"), 20000);
        QCOMPARE(form.child<QTextEdit>("c_description")->toPlainText(), QStringLiteral("Again"));
    }

    // Half an hour after midnight the hour before began yesterday.
    void resetShortlyAfterMidnight()
    {
        MainWindowServices s(addProjects);
        Form form(s, today(0, 30));
        // 60 minutes before 00:30 is 23:30 of the day before, and the date field holds the day of
        // the start.
        QCOMPARE(form.date()->date(), QDate::currentDate().addDays(-1));
        QCOMPARE(form.start()->time(), QTime(23, 30));
        QCOMPARE(form.end()->time(), QTime(0, 30));
        // The end, 00:30 on the next day, is exactly "now". That is still allowed, as only a time
        // past now is an error.
        QCOMPARE(form.error(), QStringLiteral(" "));
        QCOMPARE(form.button()->state(), 2);
    }

    void calendarPopup()
    {
        MainWindowServices s(addProjects);
        Form form(s, today(12, 0));
        auto* calendar = form.page->findChild<QCalendarWidget*>(QStringLiteral("c_calendar"));
        QVERIFY(calendar);
        QVERIFY(!calendar->isVisible());
        // The press goes to the line edit inside the date edit, since that child is the widget
        // under the mouse in the real window.
        QTest::mousePress(form.date()->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->size(), QSize(280, 230));
        // Against the date edit, below it or, where it would cover "Add Entry", above it.
        const QRect date(form.date()->mapToGlobal(QPoint(0, 0)), form.date()->size());
        const QRect add(form.button()->mapToGlobal(QPoint(0, 0)), form.button()->size());
        QCOMPARE(calendar->x(), date.left());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a date edit at
        // row 400 with a height of 30, the calendar starts at row 430 below it, or at row 170
        // above it, where its 230 rows end at 399.
        QVERIFY(calendar->y() == date.bottom() + 1 || calendar->geometry().bottom() + 1 == date.top());
        QVERIFY(!calendar->geometry().intersects(add));
        QVERIFY(!calendar->geometry().intersects(date));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        const QDate earlier = QDate::currentDate().addDays(-3);
        // The signal is raised directly, which avoids having to find the cell of that day in the
        // calendar.
        emit calendar->clicked(earlier);
        QCOMPARE(form.date()->date(), earlier);
        QVERIFY(!calendar->isVisible());
        // A later date is never taken.
        form.date()->setDate(QDate::currentDate().addDays(2));
        // The field held a day three days back, so reading today shows that the later date was cut
        // to the maximum and not just ignored.
        QCOMPARE(form.date()->date(), QDate::currentDate());
    }
};

QTEST_MAIN(TestManualTimeEntryPage)
#include "test_manual_time_entry_page.moc"
