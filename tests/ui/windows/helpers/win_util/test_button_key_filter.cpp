// Under Qt's GNOME theme (this test runs as on GNOME) a focused button would
// take Return and Enter too. With the filter every button takes the keys it
// takes on any desktop: Return goes past it to its window, and a dialog's
// default button takes Return as it does everywhere.
#include "ui/windows/helpers/win_util/CButtonKeyFilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window (or dialog) that records the keys that reach it.
template <typename Base>
class CKeyRecorder : public Base
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(event->key());
        Base::keyPressEvent(event);
    }
};
using CKeyWindow = CKeyRecorder<QWidget>;
using CKeyDialog = CKeyRecorder<QDialog>;

// The window holding one focused button of that kind.
template <typename Window>
QAbstractButton* focusedButton(Window& window, const QString& kind)
{
    QAbstractButton* button = nullptr;
    if (kind == QLatin1String("push"))
        button = new QPushButton(QStringLiteral("+"), &window);
    else if (kind == QLatin1String("check"))
        button = new QCheckBox(QStringLiteral("Play Sounds"), &window);
    else
        button = new QToolButton(&window);
    (new QVBoxLayout(&window))->addWidget(button);
    window.show();
    window.activateWindow();
    button->setFocus();
    return button;
}

} // namespace

class TestButtonKeyFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The theme is in effect: without the filter a focused button takes Return.
        QCOMPARE(CButtonKeyFilter::themeExtraButtonKeys(), (QList<int>{Qt::Key_Return, Qt::Key_Enter}));
        CKeyWindow window;
        QAbstractButton* button = focusedButton(window, QStringLiteral("push"));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(window.keys.isEmpty());

        CButtonKeyFilter::install();
        CButtonKeyFilter::install();
        QCOMPARE(qApp->findChildren<CButtonKeyFilter*>().size(), 1);
    }

    void keysGoToTheWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::newRow("push button, Return") << QStringLiteral("push") << int(Qt::Key_Return);
        QTest::newRow("push button, Enter") << QStringLiteral("push") << int(Qt::Key_Enter);
        QTest::newRow("check box, Return") << QStringLiteral("check") << int(Qt::Key_Return);
        QTest::newRow("tool button, Enter") << QStringLiteral("tool") << int(Qt::Key_Enter);
    }

    void keysGoToTheWindow()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        CKeyWindow window;
        QAbstractButton* button = focusedButton(window, kind);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(window.keys, QList<int>{key});
        // The space bar presses it as everywhere.
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 1);
    }

    void aDialogsButtonTakesReturn()
    {
        CKeyDialog dialog;
        auto* button = static_cast<QPushButton*>(focusedButton(dialog, QStringLiteral("push")));
        QVERIFY(button->autoDefault());
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(dialog.keys.isEmpty());
    }
};

QTEST_MAIN(TestButtonKeyFilter)
#include "test_button_key_filter.moc"
