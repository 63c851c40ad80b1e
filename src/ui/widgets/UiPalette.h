#pragma once
// The one colour scheme of the interface: families of a base, a lighter (hover),
// a darker (pressed) and a pale (disabled) shade. The style sheets and icons spell
// the same values; a button copies the shades it is given.
#include <QColor>
#include <QLatin1StringView>

namespace PN::Ui {

inline const QColor kGreen{QLatin1StringView("#40a06b")};
inline const QColor kGreenLight{QLatin1StringView("#60c08b")};
inline const QColor kGreenDark{QLatin1StringView("#2b7f51")};
inline const QColor kGreenPale{QLatin1StringView("#bae9cf")};
inline const QColor kRed{QLatin1StringView("#cf5050")};
inline const QColor kRedLight{QLatin1StringView("#e99090")};
inline const QColor kRedDark{QLatin1StringView("#ad3030")};
inline const QColor kOrange{QLatin1StringView("#fcae5a")};
inline const QColor kOrangeLight{QLatin1StringView("#febf7c")};
inline const QColor kOrangeDark{QLatin1StringView("#eb9a43")};

} // namespace PN::Ui
