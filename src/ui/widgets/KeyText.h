#pragma once
// Display text of hot keys stored as lists of Qt key codes: modifiers are named
// one by one, so a hot key reads like "Ctrl+Meta+S".
#include <QList>
#include <QString>
#include <QVariant>

QString keyToString(int key);
QString keysToString(const QList<int>& keys);
QString keysToString(const QVariantList& keys);
// The form used on a setting's value; a value that is not a list gives "".
QString keysToString(const QVariant& value);
