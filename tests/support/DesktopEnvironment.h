#pragma once
// The variables that make a program start as on a desktop with its theme
// (kde-dark, gnome-dark, gnome), as tests/support/desktop-themes/desktop-env.sh
// prints them; empty when the script failed.
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

namespace PN::Test {

inline QList<QPair<QString, QString>> desktopEnvironment(const QString& desktop)
{
    QProcess script;
    script.start(qEnvironmentVariable("PN_TEST_SOURCE_DIR") + QStringLiteral("/tests/support/desktop-themes/desktop-env.sh"),
                 {desktop});
    if (!script.waitForFinished(20000) || script.exitCode() != 0)
        return {};
    QList<QPair<QString, QString>> variables;
    for (const QString& line : QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        variables.append({line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1)});
    return variables;
}

} // namespace PN::Test
