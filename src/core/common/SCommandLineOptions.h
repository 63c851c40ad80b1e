#pragma once
#include <QString>

namespace PN {

// The parsed command line; every flag off and every path empty unless given.
struct SCommandLineOptions
{
    bool showHelp = false;
    bool resetSettings = false;
    bool showVersion = false;
    bool startMinimized = false;
    QString serverEndpoint;   // unchanged, validated by the composition root
    QString logFile;          // "~" expanded, absolute
    QString settingsFile;     // "~" expanded, absolute
};

} // namespace PN
