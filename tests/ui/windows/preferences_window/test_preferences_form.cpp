// The widget tree of the preferences window: tabs, object names, cells and texts
// the window's logic and the user rely on.
#include "ui/windows/preferences_window/BuddyLabelText.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CPreferencesWindow.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// Gives {row, column, rowSpan, columnSpan} for a widget that is a direct item of the grid. For a
// widget the grid doesn't hold, including one inside a nested layout, indexOf returns -1 and the
// list is empty, so the caller's comparison fails instead of reading ints that were never set.
QList<int> cell(QGridLayout* layout, QWidget* widget)
{
    const int index = layout->indexOf(widget);
    if (index < 0) return {};
    int row, column, rowSpan, columnSpan;
    layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column, rowSpan, columnSpan};
}

} // namespace

// All slots share the one form built in initTestCase and run in the order they are declared. They
// only read it, apart from labelsShareOneRightEdge, which shows the window, walks through the tabs
// and hides it again.
class TestPreferencesForm : public QObject
{
    Q_OBJECT

    QWidget m_window;
    Ui::CPreferencesWindow m_ui;

private slots:
    void initTestCase() { m_ui.setupUi(&m_window); }

    void tabs()
    {
        QCOMPARE(m_window.objectName(), QStringLiteral("CPreferencesWindow"));
        QCOMPARE(m_window.windowTitle(), QStringLiteral("Preferences"));
        QTabWidget* tabs = m_ui.c_tabWidget;
        // findChild filters by class as well as by name, so this also proves that the member and
        // the named widget are one object and that it is a CPreferencesTabWidget, not a plain
        // QTabWidget.
        QCOMPARE(tabs, m_window.findChild<CPreferencesTabWidget*>(QStringLiteral("c_tabWidget")));
        QCOMPARE(tabs->iconSize(), QSize(26, 26));
        QCOMPARE(tabs->elideMode(), Qt::ElideNone);
        const QStringList titles{QStringLiteral("General"),   QStringLiteral("Advanced"),
                                 QStringLiteral("Tracking Sources"), QStringLiteral("Other"),
                                 QStringLiteral("Shortcuts"), QStringLiteral("Proxy")};
        const QStringList names{QStringLiteral("c_generalTab"), QStringLiteral("c_advancedTab"),
                                QStringLiteral("c_trackingSourcesTab"), QStringLiteral("c_otherTab"),
                                QStringLiteral("c_shortcutsTab"), QStringLiteral("c_proxyTab")};
        // QCOMPARE leaves the method on a mismatch, so the loop below can't ask for a page that
        // doesn't exist and dereference null.
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < 6; ++i) {
            // The order matters beyond looks: other tests pick pages by number, 4 for
            // c_shortcutsTab and 5 for c_proxyTab. Moving a tab means changing those indices too.
            QCOMPARE(tabs->tabText(i), titles.at(i));
            QCOMPARE(tabs->widget(i)->objectName(), names.at(i));
        }
    }

    void controlsAreFoundByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("screenshots") << "c_allowScreenshots" << "Take Screenshots";
        QTest::newRow("camerashots") << "c_allowCamerashots" << "Take Camerashots";
        QTest::newRow("review") << "c_allowReviewImagesBeforeUpload" << "Review Images Before Upload";
        QTest::newRow("randomized") << "c_randomizedTracking" << "Randomized Tracking";
        QTest::newRow("keyboard") << "c_trackKeyboardHits" << "Keyboard Hits";
        QTest::newRow("mouse") << "c_trackMouseHits" << "Mouse Clicks";
        QTest::newRow("primary") << "c_primaryMonitor" << "Primary Monitor";
        QTest::newRow("sounds") << "c_playSounds" << "Play Sounds";
        QTest::newRow("manual") << "c_manualProxy" << "Manual";
        QTest::newRow("authenticate") << "c_proxyAuthenticate" << "Proxy server requires a password";
    }

    void controlsAreFoundByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // Searching for the common base class finds check boxes and radio buttons alike. A renamed
        // control gives null, which the next line reports before the text is read.
        auto* button = m_window.findChild<QAbstractButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
    }

    // One rule on every tab: a field's label is right-aligned and ends where the
    // tab's other labels end, next to its controls.
    void labelsShareOneRightEdge()
    {
        // The window has to be on screen: isVisible is false for children of a hidden window, and
        // the label positions compared below are settled by the layouts when it is shown.
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QTabWidget* tabs = m_ui.c_tabWidget;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QWidget* tab = tabs->widget(i);
            QTRY_VERIFY(tab->isVisible());
            // -1 means that no label has been measured on this tab yet. The first one that
            // qualifies sets the edge for the rest; starting again for each tab lets different
            // tabs have different edges.
            int edge = -1;
            for (QLabel* label : tab->findChildren<QLabel*>()) {
                // Only field labels count. A lone ":" has size 1 and is a separator between two
                // controls, not a label; texts without a final colon and hidden labels are passed
                // over as well.
                if (!label->isVisible() || label->text().size() < 2 || !label->text().endsWith(u':'))
                    continue;
                const QString where = tabs->tabText(i) + QStringLiteral(": ") + label->text();
                QVERIFY2(label->alignment() & Qt::AlignRight, qPrintable(where));
                // Labels may have different parents, so the right end is converted to the tab's
                // coordinates before comparing. A label starting at x 40 with width 100 ends at
                // 140, and every other field label on that tab must give 140 too.
                const int right = label->mapTo(tab, QPoint(label->width(), 0)).x();
                if (edge < 0)
                    edge = right;
                QVERIFY2(right == edge, qPrintable(where + QStringLiteral(" ends at %1, not %2").arg(right).arg(edge)));
            }
        }
        m_window.hide();
    }

    void proxyTab()
    {
        QGridLayout* grid = m_ui.c_proxyGridLayout;
        QCOMPARE(grid->spacing(), 5);
        QCOMPARE(grid->contentsMargins().left(), 35);
        // The label covers rows 0 to 2 of the first column, so the spans are as much a part of the
        // expectation as the position.
        QCOMPARE(cell(grid, m_ui.c_proxySettingsLabel), (QList<int>{0, 0, 3, 1}));
        QCOMPARE(cell(grid, m_ui.c_proxyServer), (QList<int>{5, 2, 1, 1}));
        // Server and port share row 5, in columns 2 and 4, which leaves column 3 between them.
        QCOMPARE(cell(grid, m_ui.c_proxyPort), (QList<int>{5, 4, 1, 1}));
        QCOMPARE(cell(grid, m_ui.c_proxyPassword), (QList<int>{8, 2, 1, 1}));
        QCOMPARE(m_ui.c_proxyPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(m_ui.c_proxyType->count(), 2);
        // The item's index is what gets stored: the proxy test expects index 1 to be written as
        // proxy-type 1 and to give a Socks5Proxy. Reordering the items would change the meaning of
        // saved settings.
        QCOMPARE(m_ui.c_proxyType->itemText(1), QStringLiteral("SOCKS5"));
        QCOMPARE(m_ui.c_proxyServerLabel->buddy(), m_ui.c_proxyServer);
        QCOMPARE(m_ui.c_proxyPortSeparatorLabel->text(), QStringLiteral(":"));
    }

    void shortcutsTab()
    {
        QGridLayout* grid = m_ui.c_shortcutsTab->findChild<QGridLayout*>(QStringLiteral("gridLayout_6"));
        QVERIFY(grid);
        // Rows 2 to 4 are not covered by this list. Each edit is looked up by name and must sit in
        // column 2 of its row.
        const QList<std::pair<QString, int>> rows{{QStringLiteral("c_startTrackingKey"), 0},
                                                  {QStringLiteral("c_stopTrackingKey"), 1},
                                                  {QStringLiteral("c_showActivityWindowKey"), 5},
                                                  {QStringLiteral("c_showProjectListKey"), 6},
                                                  {QStringLiteral("c_rejectImagesInReviewKey"), 7}};
        for (const auto& [name, row] : rows) {
            auto* edit = m_window.findChild<CShortcutEdit*>(name);
            QVERIFY2(edit, qPrintable(name));
            QCOMPARE(cell(grid, edit), (QList<int>{row, 2, 1, 1}));
        }
        QCOMPARE(m_ui.label_12->text(), QStringLiteral("Reject Image(s) in Review"));
    }

    void generalTab()
    {
        QGridLayout* grid = m_ui.gridLayout_2;
        QCOMPARE(cell(grid, m_ui.c_snapshotIntervals), (QList<int>{0, 1, 1, 1}));
        QCOMPARE(cell(grid, m_ui.c_allowReviewImagesBeforeUpload), (QList<int>{5, 1, 1, 2}));
        // Stretch factors are relative, so what counts is the ratio: columns 0 and 2 get spare
        // width as 3 to 2.
        QCOMPARE(grid->columnStretch(0), 3);
        QCOMPARE(grid->columnStretch(2), 2);
        QCOMPARE(m_ui.c_idleTimeouts->toolTip(), QStringLiteral("Period of inactivity after which tracking is stopped."));
        QCOMPARE(m_ui.c_keyboardTrackingWarning->maximumSize(), QSize(22, 18));
        QCOMPARE(m_ui.c_scalingFactorsLabel->buddy(), m_ui.c_scalingFactors);
    }

    // The names of controls in usage events come from the label in front of them.
    void buddyLabels()
    {
        QCOMPARE(buddyLabelText(m_ui.c_snapshotIntervals), QStringLiteral("Tracking Interval"));
        QCOMPARE(buddyLabelText(m_ui.c_proxyServer), QStringLiteral("Server"));
        QCOMPARE(buddyLabelText(m_ui.c_proxyType), QStringLiteral("Proxy type"));
        QCOMPARE(buddyLabelText(m_ui.c_scalingFactors), QStringLiteral("Screen Scaling Factor"));
        // Two columns back when the column in front is empty.
        QCOMPARE(buddyLabelText(m_ui.c_proxyUsername), QStringLiteral("Username"));
        // The port's neighbour only shows ":", hence the window's "Port" fallback.
        QCOMPARE(buddyLabelText(m_ui.c_proxyPort), QString());
        // A label has no label of its own, and the answer is an empty string rather than its own
        // text.
        QCOMPARE(buddyLabelText(m_ui.label), QString());
        QCOMPARE(buddyLabelText(m_ui.c_startTrackingKey), QStringLiteral("Start Tracking"));

        QWidget formParent;
        // addRow with a string creates the "Host:" label itself and makes the edit its buddy. The
        // expected result is "Host", so the trailing colon is dropped, and the lookup has to work
        // outside a grid as well.
        auto* form = new QFormLayout(&formParent);
        auto* edit = new QLineEdit(&formParent);
        form->addRow(QStringLiteral("Host:"), edit);
        QCOMPARE(buddyLabelText(edit), QStringLiteral("Host"));
        // A widget that sits in no layout and has no label gives an empty string.
        QCOMPARE(buddyLabelText(&formParent), QString());
    }
};

QTEST_MAIN(TestPreferencesForm)
#include "test_preferences_form.moc"
