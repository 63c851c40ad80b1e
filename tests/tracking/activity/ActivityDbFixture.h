#pragma once
// A real database (worker and manager on a fresh file) beside the real server
// stack of ServerFixture, for the activity services.
#include "DatabaseTestSupport.h"
#include "core/database/CDatabaseManager.h"
#include "support/ServerFixture.h"

#include <memory>

namespace PN::Test {

struct ActivityDbFixture
{
    explicit ActivityDbFixture(const QString& storageDirectory = QString())
    {
        db.open(storageDirectory);
        database = std::make_shared<CDatabaseManager>(
            di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(db.errors, db.worker));
    }

    SDatabaseFixture db;
    std::shared_ptr<CDatabaseManager> database;
    ServerFixture server;
};

} // namespace PN::Test
