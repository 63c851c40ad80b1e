#pragma once
// Reads a minidump with minidump_stackwalk (machine-readable output) into the
// few facts tests check: crash reason, crashing thread, loaded modules.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace PN::Test {

struct SMinidumpSummary
{
    bool ok = false;
    QString error;               // why reading failed
    QString crashReason;         // e.g. "SIGSEGV /SEGV_MAPERR"
    QString crashAddress;
    int crashedThread = -1;      // index in the dump's thread list
    int threadCount = 0;
    QStringList modules;         // file names of the loaded modules
    QStringList crashedThreadModules;  // module of each frame of the crashing thread
    QByteArray output;           // the tool's whole output, for failure messages
};

// The minidump_stackwalk of the dependency cache (empty when it was not found).
QString defaultStackwalkPath();

SMinidumpSummary readMinidump(const QString& minidumpPath, const QString& stackwalkPath = defaultStackwalkPath());

} // namespace PN::Test
