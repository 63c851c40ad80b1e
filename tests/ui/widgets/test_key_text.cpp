// Hot keys as the windows show them.
#include "ui/widgets/KeyText.h"

#include <QKeySequence>
#include <QTest>

// Checks the text made from lists of Qt key codes. A data table feeds keysToString() with
// variants, both well-formed and not, and a second test passes typed lists directly. Names are
// joined with a plus in the order given, and input that is not a list gives an empty string.
class TestKeyText : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // Wraps plain key codes as a variant holding a list of variants, the form a setting value
        // has.
        auto keys = [](std::initializer_list<int> codes) {
            QVariantList list;
            for (int code : codes)
                list.append(code);
            return QVariant(list);
        };
        QTest::newRow("default reject") << keys({Qt::Key_Control, Qt::Key_Meta, Qt::Key_R}) << "Ctrl+Meta+R";
        QTest::newRow("one key, no plus") << keys({Qt::Key_S}) << "S";
        QTest::newRow("modifiers named") << keys({Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Space}) << "Shift+Alt+Space";
        QTest::newRow("arrows") << keys({Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
                                << QStringLiteral("\u2190+\u2191+\u2192+\u2193");
        QTest::newRow("tabs and caps") << keys({Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_CapsLock})
                                       << QStringLiteral("\u21e5+\u21e4+\u21ea");
        QTest::newRow("backquote, backspace") << keys({Qt::Key_QuoteLeft, Qt::Key_Backspace}) << "`+Backspace";
        QTest::newRow("F1 and F12") << keys({Qt::Key_F1, Qt::Key_F12}) << "F1+F12";
        // The expected text is asked of QKeySequence, so the row checks that the two agree and not
        // a fixed spelling.
        QTest::newRow("F13 through the key sequence")
            << keys({Qt::Key_F13}) << QKeySequence(Qt::Key_F13).toString(QKeySequence::PortableText);
        QTest::newRow("escape through the key sequence") << keys({Qt::Key_Control, Qt::Key_Escape}) << "Ctrl+Esc";
        QTest::newRow("empty list") << keys({}) << QString();
        // Text that already looks like a hot key is not passed through, and a single code in the
        // next row does not count as a list of one.
        QTest::newRow("not a list") << QVariant(QStringLiteral("Ctrl+R")) << QString();
        QTest::newRow("a number") << QVariant(int(Qt::Key_R)) << QString();
        QTest::newRow("invalid") << QVariant() << QString();
        // Setting values read from an INI file hold the codes as texts.
        QTest::newRow("codes as texts")
            << QVariant(QVariantList{QStringLiteral("16777249"), QStringLiteral("82")}) << "Ctrl+R";
    }

    void keys()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(keysToString(value), expected);
    }

    void listForms()
    {
        const QList<int> codes{Qt::Key_Control, Qt::Key_Meta, Qt::Key_R};
        // A list of plain integers is accepted as it is, without being wrapped in a variant.
        QCOMPARE(keysToString(codes), QStringLiteral("Ctrl+Meta+R"));
        QCOMPARE(keysToString(QVariantList{int(Qt::Key_Alt), int(Qt::Key_F5)}), QStringLiteral("Alt+F5"));
        QCOMPARE(keysToString(QList<int>()), QString());
    }
};

// No GUI application is created, so these tests run without a display.
QTEST_GUILESS_MAIN(TestKeyText)
#include "test_key_text.moc"
