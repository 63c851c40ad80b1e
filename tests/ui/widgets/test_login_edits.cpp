// The login line edit and the remembered-address drop-down list, driven with the
// real pointer and keyboard focus under a private X server.
#include "XPointer.h"
#include "ui/widgets/CComboBox.h"
#include "ui/widgets/CItemView.h"
#include "ui/widgets/CLoginDropDownList.h"
#include "ui/widgets/CLoginLineEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QTest>

using namespace PN::Test;

namespace {

// Drives the login widgets inside a small shared window. A test creates its widgets as children of
// the window, then calls show() and goes on only if that returns true, because keyboard focus
// needs an active window. The helpers after it deal with popup timing and with finding a row's
// rectangle, and the tests combine them with the real pointer.
struct Dialog
{
    QWidget window;
    Dialog()
    {
        window.resize(400, 300);
        window.move(300, 200);
    }
    // Call it after the children have been created: a child added to a window already visible
    // stays hidden until shown itself.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// A list ignores a release that comes within a double-click time of its opening
// (the release of the click that opened it); a person takes longer.
void waitAsAPerson()
{
    // The extra 100 ms puts the next release clearly beyond the double-click interval.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
}

// The rectangle is in the coordinates of the view's viewport, so pass the viewport to
// movePointerTo() with it, not the view.
QRect rowRect(QAbstractItemView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0));
}

} // namespace

class TestLoginEdits : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(parkPointer()); }

    void editColourFollowsText()
    {
        CLoginLineEdit edit;
        // Grey while the edit is empty, black once it has text. The colour comes last in the
        // sheet, which is why endsWith() finds it.
        QVERIFY(edit.c_edit->styleSheet().endsWith(QStringLiteral("color: #686868;")));
        QVERIFY(edit.c_edit->styleSheet().startsWith(QStringLiteral("background-color: #ffffff; border: none;")));
        QVERIFY(edit.c_edit->styleSheet().contains(QStringLiteral("font-size: 14px;")));
        QSignalSpy changed(&edit, &CLoginLineEdit::textChanged);
        edit.setText(QStringLiteral("ada@example.com"));
        QVERIFY(edit.c_edit->styleSheet().endsWith(QStringLiteral("color: black;")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("ada@example.com"));
        edit.setText(QString());
        QVERIFY(edit.c_edit->styleSheet().endsWith(QStringLiteral("color: #686868;")));
    }

    void glowOnlyWhileFocusedAndReturnOnce()
    {
        Dialog dialog;
        auto* email = new CLoginLineEdit(&dialog.window);
        email->setGeometry(20, 20, 300, 50);
        auto* password = new CLoginLineEdit(&dialog.window);
        password->setGeometry(20, 90, 300, 50);
        password->setEchoMode(QLineEdit::Password);
        QVERIFY(dialog.show());
        // A margin of 5 on each side of the 300 by 50 widget leaves 290 by 40. The blue frame has
        // the same rectangle as the main one.
        QCOMPARE(email->c_mainFrame->geometry(), QRect(5, 5, 290, 40));
        QCOMPARE(email->c_blueFrame->geometry(), QRect(5, 5, 290, 40));

        QVERIFY(movePointerToCentre(email->c_edit));
        QVERIFY(clickButton());
        QTRY_VERIFY(email->c_edit->hasFocus());
        QVERIFY(email->c_blueFrame->isVisible());
        // The border is green with focus and #dddedd without, which is checked again after the
        // focus has moved on.
        QVERIFY(email->c_mainFrame->styleSheet().contains(QStringLiteral("#40a06b")));
        QVERIFY(!password->c_blueFrame->isVisible());
        // The glow is a ring all round the box, not dots at its corners; inside
        // the box one white from the border to the text.
        const QImage look = email->grab().toImage();
        // Takes logical points and scales them to the grabbed image, so the positions below hold
        // at other pixel ratios too.
        const auto at = [&look](int x, int y) { return look.pixelColor(QPoint(x, y) * look.devicePixelRatio()); };
        const QColor white(Qt::white);
        // These three points lie in the 5 pixel margin above, left and right of the box, where
        // only the glow can colour them. The two white ones at x 9 and 285 lie inside the box,
        // which spans x 5 to 294.
        QVERIFY(at(150, 3) != white);
        QVERIFY(at(2, 25) != white);
        QVERIFY(at(297, 25) != white);
        QCOMPARE(at(9, 25), white);
        QCOMPARE(at(285, 25), white);

        QSignalSpy finished(email, &CLoginLineEdit::editingFinished);
        QTest::keyClicks(email->c_edit, QStringLiteral("ada@example.com"));
        QTest::keyClick(email->c_edit, Qt::Key_Return);
        // Counted before the focus moves, since a line edit can also finish editing when it loses
        // focus.
        QCOMPARE(finished.count(), 1);

        // Focus arriving at the frame goes on to its edit.
        password->setFocus();
        QTRY_VERIFY(password->c_edit->hasFocus());
        QVERIFY(!email->c_blueFrame->isVisible());
        QVERIFY(email->c_mainFrame->styleSheet().contains(QStringLiteral("#dddedd")));
        QVERIFY(password->c_blueFrame->isVisible());
    }

    void focusEditSelectsAll()
    {
        Dialog dialog;
        auto* email = new CLoginLineEdit(&dialog.window);
        email->setGeometry(20, 20, 300, 50);
        email->setText(QStringLiteral("ada@example.com"));
        QVERIFY(dialog.show());
        // The text was set beforehand, so typing after this call would replace the whole address.
        email->focusEdit();
        QTRY_VERIFY(email->c_edit->hasFocus());
        QCOMPARE(email->c_edit->selectedText(), QStringLiteral("ada@example.com"));
    }

    void oneAddressIsFilledInAndOpensNothing()
    {
        Dialog dialog;
        auto* list = new CLoginDropDownList(&dialog.window);
        list->setGeometry(20, 20, 300, 46);
        list->setItems({QStringLiteral("ada@example.com")});
        QVERIFY(dialog.show());
        QCOMPARE(list->currentText(), QStringLiteral("ada@example.com"));
        // A filled-in address has a cream background. It turns white once the user has chosen an
        // entry, as the next test checks.
        QVERIFY(list->itemView()->styleSheet().contains(QStringLiteral("background: #fffeef;")));
        QVERIFY(!list->itemView()->arrow()->isVisible());
        QVERIFY(movePointerToCentre(list->itemView()));
        QVERIFY(clickButton());
        QTest::qWait(200);   // a popup would have opened by now
        QVERIFY(!list->comboBox()->isVisible());
        QVERIFY(!list->comboBox()->view()->isVisible());
        QVERIFY(list->itemView()->isVisible());
    }

    void choosingTheThirdMovesItFirst()
    {
        Dialog dialog;
        auto* list = new CLoginDropDownList(&dialog.window);
        list->setGeometry(20, 20, 300, 46);
        const QStringList addresses{QStringLiteral("ada@example.com"), QStringLiteral("bob@example.com"),
                                    QStringLiteral("cy@example.com")};
        list->setItems(addresses);
        QVERIFY(dialog.show());
        QCOMPARE(list->currentText(), addresses.at(0));
        QVERIFY(list->itemView()->arrow()->isVisible());
        // Created after setItems(), so filling in the first address is not counted and the first
        // signal seen is the user's choice.
        QSignalSpy changed(list, &CLoginDropDownList::currentTextChanged);

        QVERIFY(movePointerToCentre(list->itemView()));
        QVERIFY(clickButton());
        QAbstractItemView* view = list->comboBox()->view();
        QTRY_VERIFY(view->isVisible());
        waitAsAPerson();
        // The popup is 10 pixels wider than the combo box, and its rows are at least as high as
        // the 46 pixel field.
        QCOMPARE(view->window()->width(), list->comboBox()->width() + 10);
        QVERIFY(rowRect(view, 0).height() >= 46);
        QVERIFY(movePointerTo(view->viewport(), rowRect(view, 2).center()));
        QVERIFY(clickButton());
        // One signal for the choice, although moving the entry to the front also rearranges the
        // list.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), addresses.at(2));
        QCOMPARE(list->currentText(), addresses.at(2));
        QVERIFY(list->itemView()->styleSheet().contains(QStringLiteral("background: #ffffff;")));
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(list->itemView()->isVisible());

        // The chosen third address goes to the front and the others keep their order: ada, bob, cy
        // becomes cy, ada, bob.
        QCOMPARE(list->comboBox()->items(),
                 (QStringList{addresses.at(2), addresses.at(0), addresses.at(1)}));
        QVERIFY(movePointerToCentre(list->itemView()));
        QVERIFY(clickButton());
        QTRY_VERIFY(view->isVisible());
        // Needed after each opening, or the click on row 0 below could be ignored and leave the
        // list open.
        waitAsAPerson();
        QCOMPARE(view->model()->index(0, 0).data().toString(), addresses.at(2));

        // Choosing the entry already shown closes the list quietly.
        QVERIFY(movePointerTo(view->viewport(), rowRect(view, 0).center()));
        QVERIFY(clickButton());
        QTRY_VERIFY(!view->isVisible());
        // Still the one signal from the first choice, so picking the current address again is not
        // reported as a change.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list->currentText(), addresses.at(2));
    }
};

// A full QApplication is needed here for the widgets, the focus and the popup.
QTEST_MAIN(TestLoginEdits)
#include "test_login_edits.moc"
