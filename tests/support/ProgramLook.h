#pragma once
// The program's name, fonts and default style sheet in the test's process:
// the windows a test builds then look as the program's, so that what a
// pendulo process under test shows can be compared with them. Link
// pn_resources.
#include "core/common/Helpers.h"

#include <QApplication>
#include <QFontDatabase>

namespace PN::Test {

inline void loadProgramLook()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
    for (const char* font : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Light.ttf", ":/fonts/Lato-Regular.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    qApp->setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/default.qss"))));
}

} // namespace PN::Test
