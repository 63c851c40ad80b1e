#pragma once
// Brings a user's activity data of older versions into the current activity
// table: the key-value stores, layout 2, and activities known only from proofs.
#include "core/database/CAbstractDatabaseManager.h"
#include "tracking/activity/CAbstractLegacyProofStorage.h"

#include <memory>

class CActivityStorageMigration
{
public:
    CActivityStorageMigration(std::shared_ptr<CAbstractDatabaseManager> database,
                              std::shared_ptr<CAbstractLegacyProofStorage> proofs);

    // Creates or upgrades e-mail + "_activity".
    void run(const QString& email);

private:
    bool hasLayout(const QString& table, const QStringList& names) const;
    bool hasKeyValueLayout(const QString& table) const;
    bool hasDamagedLayout2(const QString& table) const;
    void createCurrent(const QString& table);
    void convertKeyValue(const QString& source, const QString& destination);
    void addProofActivities(const QString& table);

    std::shared_ptr<CAbstractDatabaseManager> m_database;
    std::shared_ptr<CAbstractLegacyProofStorage> m_proofs;
};
