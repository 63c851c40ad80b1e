#pragma once
// A real settings file for the timers, and a recorder of signal arrival times.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <memory>

namespace PN::Test {

struct TimerSettings
{
    TimerSettings()
        : list(std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini"))))
    {
    }
    void set(PN::Core::Settings::Id id, const QVariant& value) { list->setting(id)->setValue(value); }

    QTemporaryDir dir;
    std::shared_ptr<CSettingList> list;
};

// Milliseconds since construction at which each connected signal arrived.
class ArrivalRecorder : public QObject
{
public:
    ArrivalRecorder() { clock.start(); }

    template <typename Sender, typename Signal>
    void watch(Sender* sender, Signal signal, QList<qint64>* into)
    {
        connect(sender, signal, this, [this, into] { into->append(clock.elapsed()); });
    }

    QElapsedTimer clock;
};

} // namespace PN::Test
