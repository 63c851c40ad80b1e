#pragma once
// Records the log entries written while it exists, through a real logger engine.
#include "core/logging/Log.h"
#include "core/logging/QxtLogger.h"
#include "core/logging/QxtLoggerEngine.h"

#include <QStringList>
#include <QVariant>

namespace PN::Test {

class LogCapture : public QxtLoggerEngine
{
public:
    LogCapture()
    {
        // A name of its own: the logger refuses a second engine under a name in use,
        // which would leave a nested capture silently empty.
        QxtLogger::loggerInstance()->addLoggerEngine(
            QStringLiteral("test_capture_%1").arg(quintptr(this), 0, 16), this);
    }
    ~LogCapture() override = default;

    void openOutput() override {}
    void closeOutput() override {}
    bool isReady() const override { return true; }
    void writeFormatted(QxtLogger::LogLevel level, const QString&, const QList<QVariant>& parts) override
    {
        QStringList texts;
        for (const QVariant& part : parts)
            texts.append(part.toString());
        m_entries.append({level, texts.join(QLatin1Char(' '))});
    }

    // Entries with exactly this text.
    int count(const QString& text) const
    {
        int n = 0;
        for (const auto& entry : m_entries)
            n += entry.second == text ? 1 : 0;
        return n;
    }
    // Level of the first entry with this text; 0 when absent.
    QxtLogger::LogLevel levelOf(const QString& text) const
    {
        for (const auto& entry : m_entries)
            if (entry.second == text)
                return entry.first;
        return QxtLogger::NoLevels;
    }
    // Texts in the order written.
    QStringList texts() const
    {
        QStringList all;
        for (const auto& entry : m_entries)
            all.append(entry.second);
        return all;
    }
    void clear() { m_entries.clear(); }

private:
    QList<QPair<QxtLogger::LogLevel, QString>> m_entries;
};

} // namespace PN::Test
