// The create and rename editor on the real project list, signed in against the
// fake API server: when Save is allowed, the busy layout, what is sent, what a
// failure leaves, and the keys it reports without consuming them.
#include "ProjectListFixture.h"

#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace PN::Test;

namespace {

// Puts the editor alone in a plain window instead of inside the page. The tests add projects and
// call start() before build(), because build() takes the project list and the availability checker
// from the running fixture.
struct WidgetFixture : ProjectListFixture
{
    // Returns void because QVERIFY leaves the function with a plain return when it fails.
    void build()
    {
        window = new QWidget;
        window->resize(pageWidth, 60);
        // The window is the parent and so owns the editor; the pointer kept here must not be used
        // once the window is gone.
        widget = new CCreateEditProjectWidget(
            CCreateEditProjectWidget::Deps(projects(), tracking, app.manager->availabilityChecker(), usage), window);
        // A 5 px margin on both sides takes 10 px off the page width. The height, 29 px, is the
        // one the editor also has over a row of the list.
        widget->setGeometry(5, 5, pageWidth - 10, 29);
        // Without a shown window isVisible() on the editor would be false whatever the editor did,
        // as a child is visible only with its ancestors.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, 10000));
    }
    CCreateEditProjectWidget* widget = nullptr;
};

// Reads the name out of the form-encoded body. Percent codes are resolved, so "name=New%20one"
// gives "New one", but QUrlQuery leaves a "+" as it is.
QString sentName(const SRecordedRequest& request)
{
    return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
}

} // namespace

// The test functions build their own fixture, so no project, request or usage event passes from
// one to the next.
class TestCreateEditProjectWidget : public QObject
{
    Q_OBJECT

private slots:
    // State 0 is a disabled Save and 2 an allowed one. The condition is applied after the text has
    // been typed; an empty condition means online and not tracking.
    void saveStateRule_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("state");
        QTest::newRow("create, a name") << false << QStringLiteral("New one") << QString() << 2;
        QTest::newRow("create, empty") << false << QString() << QString() << 0;
        QTest::newRow("create, spaces only") << false << QStringLiteral("   ") << QString() << 0;
        QTest::newRow("create, offline") << false << QStringLiteral("New one") << QStringLiteral("offline") << 0;
        // The name alone would be allowed, so only the running tracking can block Save here.
        QTest::newRow("create, tracking") << false << QStringLiteral("New one") << QStringLiteral("tracking") << 0;
        QTest::newRow("rename, same name") << true << QStringLiteral("Apollo") << QString() << 0;
        // The text is trimmed before it is compared: "  Apollo " becomes "Apollo", which is no
        // change.
        QTest::newRow("rename, same name with blanks") << true << QStringLiteral("  Apollo ") << QString() << 0;
        // The comparison is case-sensitive, so "apollo" counts as a new name for "Apollo".
        QTest::newRow("rename, case alone") << true << QStringLiteral("apollo") << QString() << 2;
        QTest::newRow("rename, tracking") << true << QStringLiteral("Gemini") << QStringLiteral("tracking") << 0;
    }

    // The text is set first and the condition changed afterwards, so Save has to follow connection
    // and tracking changes by itself, without another edit of the text.
    void saveStateRule()
    {
        QFETCH(bool, rename);
        QFETCH(QString, text);
        QFETCH(QString, condition);
        QFETCH(int, state);
        WidgetFixture f;
        // Added in the create rows too, since the tracking condition needs a project to track.
        const int apollo = f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        f.start(1);
        f.build();
        // Project id 0 means a new project; another id renames that project.
        f.widget->startEditing(rename ? apollo : 0, rename ? QStringLiteral("Apollo") : QString());
        f.widget->edit()->setText(text);
        if (condition == QLatin1String("offline"))
            f.app.manager->availabilityChecker()->setAvailable(false);
        // The test manager emits trackingChanged within this call, so the state can be compared
        // right after it without waiting.
        if (condition == QLatin1String("tracking"))
            f.tracking->startTrackingWithLastActivity(apollo);
        QCOMPARE(f.widget->saveButton()->state(), state);
        QCOMPARE(f.widget->saveButton()->isEnabled(), state == 2);
        // Blanks alone count as empty: "   " sets the property although the edit holds three
        // characters.
        QCOMPARE(f.widget->edit()->property("empty").toBool(), text.trimmed().isEmpty());
        // Return sends only when Save is allowed.
        QTest::keyClick(f.widget->edit(), Qt::Key_Return);
        // A request that must not be sent cannot be waited for, so the test gives it 300 ms to
        // show up. In the allowed rows the request has to arrive within the same time.
        QTest::qWait(300);
        // A creation is a POST and a rename a PUT. The sum covers both modes: one request when
        // Save is allowed, otherwise none.
        QCOMPARE(f.app.server.requests("POST", QStringLiteral("/projects")).size() +
                     f.app.server.requests("PUT", QStringLiteral("/projects/:id")).size(),
                 state == 2 ? 1 : 0);
        // Going offline closes the editor as well as disabling Save.
        if (condition == QLatin1String("offline"))
            QVERIFY(f.widget->isHidden());
        // Both tracking rows hold a name that can be saved, so the end of tracking must bring Save
        // back without further typing.
        if (condition == QLatin1String("tracking")) {
            f.tracking->requestStop();
            QCOMPARE(f.widget->saveButton()->state(), 2);
        }
    }

    // A request pending from anywhere: "Saving" over the whole row, no Cancel;
    // a 422 leaves the name, writable, with Save and Cancel back.
    void busyLayoutAndFailedCreate()
    {
        WidgetFixture f;
        f.start(0);
        f.build();
        // Queued before Return is pressed, so that the first creation request meets the 422. The
        // busy checks below run while that answer is still outstanding.
        f.app.server.queueReply("POST", QStringLiteral("/projects"),
                                SScriptedReply::respond(422, R"({"message":"Name taken"})", {}, 1500));
        f.widget->startEditing(0, QString());
        QTest::keyClicks(f.widget->edit(), QStringLiteral(" Alpha "));
        // The spy has to exist before Return is pressed, or a failure reported early would be
        // missed.
        QSignalSpy failed(f.projects().get(), &CAbstractProjectList::createProjectFailed);
        QTest::keyClick(f.widget->edit(), Qt::Key_Return);
        // State 3 is the busy button. It grows from 40 to 95 px and takes the place of Cancel, and
        // the name is locked meanwhile.
        QTRY_COMPARE(f.widget->saveButton()->state(), 3);
        QVERIFY(f.widget->saveButton()->text().startsWith(QStringLiteral("Saving")));
        QVERIFY(f.widget->cancelButton()->isHidden());
        QCOMPARE(f.widget->saveButton()->width(), 95);
        QVERIFY(f.widget->edit()->isReadOnly());
        QVERIFY(f.app.server.waitForRequests("POST", QStringLiteral("/projects"), 1, 10000));
        // Only the sent name is trimmed. The edit keeps " Alpha " with its blanks, as the check
        // after the failure shows.
        QCOMPARE(sentName(f.app.server.requests("POST", QStringLiteral("/projects")).first()), QStringLiteral("Alpha"));
        // The layout must be compared after the failure has been reported, because until then the
        // busy state is the right one.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QVERIFY(f.widget->isVisible());
        QCOMPARE(f.widget->edit()->text(), QStringLiteral(" Alpha "));
        QVERIFY(!f.widget->edit()->isReadOnly());
        QVERIFY(f.widget->cancelButton()->isVisible());
        QCOMPARE(f.widget->saveButton()->width(), 40);
        QCOMPARE(f.widget->saveButton()->state(), 2);
        QCOMPARE(f.widget->saveButton()->text(), QStringLiteral("Save"));
        // The whole list is compared: one press of Return records one event, and the failure adds
        // none.
        QCOMPARE(f.usage->events, QStringList{QStringLiteral("Button/Create Project")});
    }

    // Any reported creation or rename closes an open editor and clears it.
    void closesOnEveryCreationAndRename()
    {
        WidgetFixture f;
        const int apollo = f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        f.start(1);
        f.build();
        f.widget->startEditing(0, QString());
        f.widget->edit()->setText(QStringLiteral("Draft"));
        // The rename goes straight to the project list, past the editor, which is open for an
        // unrelated new project. It must close all the same.
        f.projects()->editProject(apollo, QStringLiteral("Apollo 2"));
        QTRY_VERIFY_WITH_TIMEOUT(f.widget->isHidden(), 15000);
        // The draft is dropped here, whereas closing with Escape keeps it for the next new
        // project.
        QVERIFY(f.widget->edit()->text().isEmpty());
        // A rename starts from the project's name, selected.
        f.widget->startEditing(apollo, QStringLiteral("Apollo 2"));
        // Selected text is replaced by the first character typed.
        QCOMPARE(f.widget->edit()->selectedText(), QStringLiteral("Apollo 2"));
        // The name is still the project's own, so there is nothing to save yet.
        QCOMPARE(f.widget->saveButton()->state(), 0);
        QCOMPARE(f.widget->edit()->maxLength(), 255);
    }

    // The spies watch both sides: the editor's signals show that a key was reported, and the line
    // edit's own returnPressed shows that the key still got through.
    void keysAreReportedNotConsumed()
    {
        WidgetFixture f;
        f.start(0);
        f.build();
        f.widget->startEditing(0, QString());
        QTest::keyClicks(f.widget->edit(), QStringLiteral("Draft"));
        QSignalSpy down(f.widget, &CCreateEditProjectWidget::keyDownPressed);
        QSignalSpy activated(f.widget, &CCreateEditProjectWidget::editBoxActivated);
        QSignalSpy visibility(f.widget, &CCreateEditProjectWidget::visibilityChanged);
        QSignalSpy returned(f.widget->edit(), &QLineEdit::returnPressed);
        QTest::keyClick(f.widget->edit(), Qt::Key_Down);
        QCOMPARE(down.size(), 1);
        QTest::mouseClick(f.widget->edit(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(activated.size(), 1);
        // This hides the editor, as in saveStateRule, so the next line shows it again by hand.
        // That leaves an open editor with a draft and a disabled Save.
        f.app.manager->availabilityChecker()->setAvailable(false);
        f.widget->show();
        // Return with Save disabled sends nothing, and the edit still gets the key.
        QTest::keyClick(f.widget->edit(), Qt::Key_Return);
        QCOMPARE(returned.size(), 1);
        // Escape works as Cancel: it hides the editor, reports the change and records the usage
        // event.
        QTest::keyClick(f.widget->edit(), Qt::Key_Escape);
        QVERIFY(f.widget->isHidden());
        // Only the last report counts, since the spy has also been listening while the editor was
        // hidden and shown above.
        QCOMPARE(visibility.last().first().toBool(), false);
        QCOMPARE(f.usage->events.last(), QStringLiteral("Button/Cancel Creating New Project"));
        // Opened again for a new project it keeps the earlier text, selected.
        f.widget->startEditing(0, QString());
        QCOMPARE(f.widget->edit()->selectedText(), QStringLiteral("Draft"));
        // Covers the whole test: neither Return with Save disabled nor Escape created a project.
        QCOMPARE(f.app.server.requests("POST", QStringLiteral("/projects")).size(), 0);
    }
};

// Supplies the QApplication that widgets need. The moc include after it is required because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCreateEditProjectWidget)
#include "test_create_edit_project_widget.moc"
