#pragma once
// Tool tips that wrap: rich text, and a style-sheet rule that gives the tool
// tip the width of its wrapped text.
#include <QString>

class QWidget;

namespace Util {

// An empty text clears the widget's tool tip; otherwise the text is wrapped
// within maximumWidth pixels and the widget keeps one tool-tip rule.
void setWidgetToolTip(QWidget* widget, const QString& text, int maximumWidth);

} // namespace Util
