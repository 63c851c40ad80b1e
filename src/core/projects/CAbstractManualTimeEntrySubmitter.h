#pragma once
// Sends manual time entries to the server, one request at a time.
#include "core/projects/SManualTimeEntry.h"

#include <QObject>

class CAbstractManualTimeEntrySubmitter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractManualTimeEntrySubmitter() override = default;

    virtual bool isAddingInProgress() const = 0;

public slots:
    virtual void addEntry(PN::Common::SManualTimeEntry entry) = 0;

signals:
    void manualTimeEntryAdded(PN::Common::SManualTimeEntry entry);
    void manualTimeEntrySubmittingFailed();
    void manualTimeEntryAddingInProgressChanged(bool inProgress);
};
