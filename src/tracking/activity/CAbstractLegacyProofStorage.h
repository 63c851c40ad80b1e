#pragma once
// Read-only access to the proof records that older versions kept per user;
// the migrations of the activity and snapshot storages take their data from it.
#include "core/api/SActivity.h"
#include "tracking/activity/SLegacyProof.h"

#include <QObject>
#include <QString>

#include <unordered_map>
#include <vector>

class CAbstractLegacyProofStorage : public QObject
{
    Q_OBJECT

public:
    using Activities = std::unordered_map<PN::Api::ActivityId, PN::Api::SActivity>;

    using QObject::QObject;
    ~CAbstractLegacyProofStorage() override = default;

    // The loaded records, in load order.
    virtual std::vector<SLegacyProof> proofs() const = 0;
    // One activity per legacy activity of the records, keyed by its legacy id.
    virtual Activities activities() const = 0;
    // One end-time update per activity that the server knows and that has an end time.
    virtual void sendActivityUpdates(const Activities& activities) = 0;
    // Forgets the records and drops both legacy tables of the last load.
    virtual void clear() = 0;

public slots:
    virtual void load(const QString& email) = 0;
};
