#include "tracking/activity/CLegacyProofStorage.h"

#include "core/logging/Log.h"
#include "core/server/CUpdateActivityTrackingDataRequest.h"
#include "tracking/activity/LegacyActivityId.h"

#include <QDataStream>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace {

// The stream format the older versions wrote (Qt 5.6).
constexpr int LegacyStreamVersion = 17;

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

CLegacyProofStorage::CLegacyProofStorage(Deps deps)
    : m_deps(deps)
{
}

std::vector<SLegacyProof> CLegacyProofStorage::proofs() const
{
    return m_proofs;
}

SLegacyProof CLegacyProofStorage::parseProof(const QByteArray& blob)
{
    SLegacyProof proof;
    QDataStream in(blob);
    in.setVersion(LegacyStreamVersion);
    in >> proof.activityApiId >> proof.extraNumber1 >> proof.camerashotUrl >> proof.extraText1 >> proof.endTime
        >> proof.activityId >> proof.id >> proof.keyboardHits >> proof.mouseClicks >> proof.screenshotUrl
        >> proof.startTime;
    proof.keyboardHits = qMax(proof.keyboardHits, 0);
    proof.mouseClicks = qMax(proof.mouseClicks, 0);
    proof.projectId = 0;
    proof.userGenerated = true;
    proof.isRandomized = false;
    proof.screenshotBlurred = false;
    proof.camerashotBlurred = false;
    proof.noImages = proof.screenshotUrl.isEmpty() && proof.camerashotUrl.isEmpty();
    proof.extraNumber2 = -1;
    proof.service = false;
    if (!in.atEnd()) {
        in >> proof.projectId >> proof.isRandomized >> proof.screenshotBlurred >> proof.camerashotBlurred
            >> proof.userGenerated >> proof.noImages >> proof.extraText2 >> proof.extraNumber2;
        if (!in.atEnd())
            in >> proof.service;
    }
    return proof;
}

void CLegacyProofStorage::load(const QString& email)
{
    // The proofs are read on the storage's thread, the database thread once
    // that runs, where the migrations that use them run as well.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, email] { load(email); }, Qt::QueuedConnection);
        return;
    }
    m_proofs.clear();
    m_proofTableName = email + QStringLiteral("_proof");
    m_offlineProofTableName = email + QStringLiteral("_offline_proof");
    loadTable(m_proofTableName);
    loadTable(m_offlineProofTableName);
}

void CLegacyProofStorage::loadTable(const QString& tableName)
{
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    if (!database->tableExists(tableName))
        return;
    logInfo(QStringLiteral("Loading legacy proof storage: ") + tableName);
    QList<QVariantList> rows;
    database->get(tableName, {QStringLiteral("value")}, rows);
    for (const QVariantList& row : std::as_const(rows)) {
        const SLegacyProof proof = parseProof(row.value(0).toByteArray());
        logInfo(QStringLiteral("Loaded legacy proof, id: %1, activity id: %2, activity API id: %3, project id: %4, "
                               "start time: %5, end time: %6, screenshot URL: '%7', camerashot URL: '%8', "
                               "screenshot blurred: %9, camerashot blurred: %10, keyboard hits: %11, "
                               "mouse clicks: %12, user generated: %13, service: %14")
                    .arg(proof.id, proof.activityId)
                    .arg(proof.activityApiId)
                    .arg(proof.projectId)
                    .arg(proof.startTime.toString(Qt::TextDate), proof.endTime.toString(Qt::TextDate),
                         proof.screenshotUrl.toString(), proof.camerashotUrl.toString(),
                         flag(proof.screenshotBlurred), flag(proof.camerashotBlurred))
                    .arg(proof.keyboardHits)
                    .arg(proof.mouseClicks)
                    .arg(flag(proof.userGenerated), flag(proof.service)));
        m_proofs.push_back(proof);
    }
}

CAbstractLegacyProofStorage::Activities CLegacyProofStorage::activities() const
{
    Activities result;
    for (const SLegacyProof& proof : m_proofs) {
        PN::Api::SActivity& activity = result[PN::Tracking::legacyActivityId(proof.activityId)];
        if (activity.apiId == 0)
            activity.apiId = proof.activityApiId;
        activity.keyboardHits += proof.keyboardHits;
        activity.mouseClicks += proof.mouseClicks;
        if (activity.startTime.isNull() || proof.startTime < activity.startTime)
            activity.startTime = proof.startTime;
        if (activity.endTime.isNull() || proof.endTime > activity.endTime)
            activity.endTime = proof.endTime;
        activity.isRandomized = proof.isRandomized;
        if (proof.projectId != 0)
            activity.projectId = proof.projectId;
        activity.offlineType = PN::Api::OfflineActivity;
        activity.active = false;
    }
    return result;
}

void CLegacyProofStorage::sendActivityUpdates(const Activities& activities)
{
    const auto communicator = m_deps.get<CAbstractApiServerCommunicator>();
    for (const auto& [id, activity] : activities) {
        if (activity.endTime.isNull())
            continue;
        // Without a server id the path would name activity 0, which the server
        // cannot have; such an activity is created by the dispatcher instead.
        if (activity.apiId == 0) {
            logInfo(QStringLiteral("Legacy activity %1 has no API id, end time update skipped").arg(id));
            continue;
        }
        logInfo(QStringLiteral("Updating legacy activity %1 end time to %2")
                    .arg(id)
                    .arg(activity.endTime.toString(Qt::TextDate)));
        // Called by the migration on the database thread: the communicator
        // takes the request on its own thread.
        auto request = std::make_unique<CUpdateActivityTrackingDataRequest>(activity, true);
        request->moveToThread(communicator->thread());
        QMetaObject::invokeMethod(
            communicator.get(),
            [communicator = communicator.get(), owned = std::move(request)]() mutable {
                communicator->sendRequest(owned.release(), 40000);
            },
            Qt::AutoConnection);
    }
}

void CLegacyProofStorage::clear()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { clear(); }, Qt::QueuedConnection);
        return;
    }
    m_proofs.clear();
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    if (!m_proofTableName.isEmpty())
        database->dropTable(m_proofTableName);
    if (!m_offlineProofTableName.isEmpty())
        database->dropTable(m_offlineProofTableName);
}
