/*
 * Turns Qt key codes into the text shown for a hot key. The keysToString overloads narrow step by
 * step, from a QVariant to a list of variants to a list of codes, and keyToString names each code.
 * The names are joined with a plus sign in the list's order, without sorting.
 */
#include "ui/widgets/KeyText.h"

#include <QKeySequence>
#include <QObject>
#include <QStringList>

QString keyToString(int key)
{
    switch (key) {
    case Qt::Key_Space:
        return QObject::tr("Space");
    case Qt::Key_QuoteLeft:
        return QStringLiteral("`");
    case Qt::Key_Tab:
        return QStringLiteral("\u21e5");
    case Qt::Key_Backtab:
        return QStringLiteral("\u21e4");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Left:
        return QStringLiteral("\u2190");
    case Qt::Key_Up:
        return QStringLiteral("\u2191");
    case Qt::Key_Right:
        return QStringLiteral("\u2192");
    case Qt::Key_Down:
        return QStringLiteral("\u2193");
    case Qt::Key_Shift:
        return QStringLiteral("Shift");
    case Qt::Key_Control:
        return QStringLiteral("Ctrl");
    case Qt::Key_Meta:
        return QStringLiteral("Meta");
    case Qt::Key_Alt:
        return QStringLiteral("Alt");
    case Qt::Key_CapsLock:
        return QStringLiteral("\u21ea");
    default:
        break;
    }
    // The function key codes are consecutive, so Qt::Key_F5 gives 4 + 1 and reads "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // Letters, digits and the remaining keys take Qt's portable name, which is not translated.
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

QString keysToString(const QList<int>& keys)
{
    QStringList texts;
    texts.reserve(keys.size());
    for (int key : keys)
        texts.append(keyToString(key));
    // Control followed by S gives "Ctrl+S"; an empty list gives an empty text.
    return texts.join(QLatin1Char('+'));
}

QString keysToString(const QVariantList& keys)
{
    QList<int> codes;
    codes.reserve(keys.size());
    for (const QVariant& key : keys)
        codes.append(key.toInt());
    return keysToString(codes);
}

QString keysToString(const QVariant& value)
{
    // A text converts to a list of its characters; only real lists are hot keys.
    const int type = value.typeId();
    // String lists pass too, since toInt() parses each entry: "83" becomes 83, the code of
    // Qt::Key_S.
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return QString();
    return keysToString(value.toList());
}
