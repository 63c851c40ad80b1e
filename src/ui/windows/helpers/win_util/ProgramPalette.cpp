#include "ui/windows/helpers/win_util/ProgramPalette.h"

#include "ui/windows/helpers/win_util/CProgramPaletteKeeper.h"

#include <QApplication>
#include <QToolTip>

namespace PN::Ui {

namespace {

struct SRoleColours
{
    QPalette::ColorRole role;
    QRgb active;
    QRgb inactive;
    QRgb disabled;
};

// Light greys with black text; the selection and focus colour is the palette's
// green. Disabled text is a light grey, so that it reads as disabled next to
// enabled text whatever the desktop's own disabled colour is.
constexpr SRoleColours kColours[] = {
    {QPalette::WindowText, 0xff000000, 0xff000000, 0xffbebebe},
    {QPalette::Button, 0xffefefef, 0xffefefef, 0xffefefef},
    {QPalette::Light, 0xffffffff, 0xffffffff, 0xffffffff},
    {QPalette::Midlight, 0xffcacaca, 0xffcacaca, 0xffcacaca},
    {QPalette::Dark, 0xff9f9f9f, 0xff9f9f9f, 0xffbebebe},
    {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8, 0xffb8b8b8},
    {QPalette::Text, 0xff000000, 0xff000000, 0xffbebebe},
    {QPalette::BrightText, 0xffffffff, 0xffffffff, 0xffffffff},
    {QPalette::ButtonText, 0xff000000, 0xff000000, 0xffbebebe},
    {QPalette::Base, 0xffffffff, 0xffffffff, 0xffefefef},
    {QPalette::Window, 0xffefefef, 0xffefefef, 0xffefefef},
    {QPalette::Shadow, 0xff767676, 0xff767676, 0xffb1b1b1},
    {QPalette::Highlight, 0xff40a06b, 0xff40a06b, 0xff40a06b},
    {QPalette::HighlightedText, 0xffffffff, 0xffffffff, 0xffffffff},
    {QPalette::Link, 0xff0000ff, 0xff0000ff, 0xff0000ff},
    {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff, 0xffff00ff},
    {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7, 0xfff7f7f7},
    {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc, 0xffffffdc},
    {QPalette::ToolTipText, 0xff000000, 0xff000000, 0xff000000},
    {QPalette::PlaceholderText, 0xffa8a8a8, 0xffa8a8a8, 0xffa8a8a8},
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Styles may draw interactive parts with it; left unset it would be the
    // desktop's accent colour. Ours is the selection's green.
    {QPalette::Accent, 0xff40a06b, 0xff40a06b, 0xff40a06b},
#endif
};
// Every role but NoRole, which nothing draws with, has its colours; Qt adds
// roles in minor releases, so the tests check that at run time, not here.

} // namespace

QPalette programPalette()
{
    QPalette palette;
    for (const SRoleColours& colours : kColours) {
        palette.setBrush(QPalette::Active, colours.role, QBrush(QColor::fromRgba(colours.active)));
        palette.setBrush(QPalette::Inactive, colours.role, QBrush(QColor::fromRgba(colours.inactive)));
        palette.setBrush(QPalette::Disabled, colours.role, QBrush(QColor::fromRgba(colours.disabled)));
    }
    return palette;
}

bool isProgramPalette(const QPalette& palette)
{
    // Compares every role of every group.
    return palette == programPalette();
}

void installProgramPalette()
{
    const QPalette palette = programPalette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    CProgramPaletteKeeper::install();
}

} // namespace PN::Ui
