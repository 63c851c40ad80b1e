#pragma once
#include "core/database/CAbstractDatabaseManager.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "tracking/activity/CAbstractLegacyProofStorage.h"

#include <di++/di++>

// Reads e-mail + "_proof", then e-mail + "_offline_proof"; never writes them.
class CLegacyProofStorage : public CAbstractLegacyProofStorage
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractDatabaseManager, CAbstractApiServerCommunicator>;

    explicit CLegacyProofStorage(Deps deps);

    std::vector<SLegacyProof> proofs() const override;
    Activities activities() const override;
    void sendActivityUpdates(const Activities& activities) override;
    void clear() override;

    // Parses one record blob; fields missing at its end keep their defaults.
    static SLegacyProof parseProof(const QByteArray& blob);

public slots:
    void load(const QString& email) override;

private:
    void loadTable(const QString& tableName);

    Deps m_deps;
    QString m_proofTableName;
    QString m_offlineProofTableName;
    std::vector<SLegacyProof> m_proofs;
};
