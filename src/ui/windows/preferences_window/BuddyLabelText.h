#pragma once
// The text of the label in front of a widget in its parent's layout, without
// one trailing ":"; empty when there is none. Names controls in usage events.
#include <QString>

class QWidget;

QString buddyLabelText(const QWidget* widget);
