#include "ui/windows/helpers/win_util/CProgramPaletteKeeper.h"

#include "core/logging/Log.h"
#include "ui/windows/helpers/win_util/ProgramPalette.h"

#include <QApplication>
#include <QEvent>

void CProgramPaletteKeeper::install()
{
    if (!qApp || qApp->findChild<CProgramPaletteKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new CProgramPaletteKeeper(qApp));
}

CProgramPaletteKeeper::CProgramPaletteKeeper(QObject* parent)
    : QObject(parent)
{
}

bool CProgramPaletteKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // The application object hears of a new application palette before any
    // widget does; putting ours back here leaves every widget with ours.
    if (event->type() != QEvent::ApplicationPaletteChange || watched != qApp || m_restoring)
        return false;
    if (PN::Ui::isProgramPalette(QApplication::palette()))
        return false;
    logInfo("The desktop replaced the application's palette; the program's own is installed again");
    m_restoring = true;
    PN::Ui::installProgramPalette();
    m_restoring = false;
    return false;
}
