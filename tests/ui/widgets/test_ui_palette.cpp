// The palette's shades are the scheme's exact values.
#include "ui/widgets/UiPalette.h"

#include <QTest>

// Checks palette constants against the hex strings of the scheme. shades_data() fills one row per
// constant, and Qt Test then runs shades() once for each row, so a wrong shade is reported under
// its own row name.
class TestUiPalette : public QObject
{
    Q_OBJECT

private slots:
    void shades_data()
    {
        using namespace PN::Ui;
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("name");
        QTest::newRow("kGreen") << kGreen << "#40a06b";
        QTest::newRow("kGreenLight") << kGreenLight << "#60c08b";
        QTest::newRow("kGreenDark") << kGreenDark << "#2b7f51";
        QTest::newRow("kGreenPale") << kGreenPale << "#bae9cf";
        QTest::newRow("kRed") << kRed << "#cf5050";
        QTest::newRow("kRedLight") << kRedLight << "#e99090";
        QTest::newRow("kRedDark") << kRedDark << "#ad3030";
        QTest::newRow("kOrange") << kOrange << "#fcae5a";
        QTest::newRow("kOrangeLight") << kOrangeLight << "#febf7c";
        QTest::newRow("kOrangeDark") << kOrangeDark << "#eb9a43";
    }

    void shades()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, name);
        QVERIFY(colour.isValid());
        // QColor::name() returns lower-case "#rrggbb" and leaves out alpha, so the expected
        // strings must be lower case and opacity needs its own check.
        QCOMPARE(colour.name(), name);
        QCOMPARE(colour, QColor(name));
        QCOMPARE(colour.alpha(), 255);
    }
};

QTEST_GUILESS_MAIN(TestUiPalette)
#include "test_ui_palette.moc"
