#pragma once
// A worker on a fresh database file in a directory of the test's own.
#include "support/CRecordingErrorHandler.h"

#include "core/database/CDatabaseWorker.h"

#include <QTemporaryDir>

#include <memory>

struct SDatabaseFixture
{
    QTemporaryDir directory;
    std::shared_ptr<CRecordingErrorHandler> errors = std::make_shared<CRecordingErrorHandler>();
    std::shared_ptr<CDatabaseWorker> worker;

    // Creates the worker on storageDirectory (the temporary directory when empty).
    void open(const QString& storageDirectory = QString());
    void close();
    QString storagePath() const { return directory.path(); }
};

// Runs sql with the sqlite3 command-line program on file; returns its output
// (standard output and error together) and sets exitCode.
QString runSqliteCli(const QString& file, const QString& sql, int* exitCode = nullptr);
