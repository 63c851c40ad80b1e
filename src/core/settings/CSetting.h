#pragma once
// One live user setting. Read with value(), changed with setValue(); every
// change is announced with changed(value). Callers convert the value
// themselves (toInt, toBool, toDouble, toList, toPointF).
#include "core/settings/CSettingCore.h"

#include <QObject>
#include <QVariant>

class QSettings;

class CSetting : public QObject, public CSettingCore
{
    Q_OBJECT

public:
    explicit CSetting(const CSettingCore& core);
    ~CSetting() override;

    PN::Core::Settings::Id id() const { return m_id; }
    QString key() const { return m_key; }
    QVariant defaultValue() const { return m_defaultValue; }
    bool isLocalOnly() const { return m_localOnly; }
    bool isEnforced() const { return m_enforced; }

    QVariant value() const { return m_value; }
    // enforced: true only when a project's tracking requirements impose the value.
    void setValue(const QVariant& value, bool enforced = false);
    void reset();

    // Loads the value from the file; never emits changed.
    virtual void read(const QSettings& settings);
    // Writes the value to the file.
    virtual void save(QSettings& settings);

    // The value as text (the form written to the log and sent to the server).
    QString valueToString() const;
    // valueToString with secrets masked.
    QString valueForLog() const;

signals:
    void changed(const QVariant& value);

protected:
    QVariant m_value;
    bool m_enforced = false;
};
