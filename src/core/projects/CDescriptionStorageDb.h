#pragma once
// Remembers the signed-in user's activity descriptions per project in memory
// and writes the whole set to the user's "_activity_descriptions" table after
// every change. Project -1 holds what was entered without a project.
#include "core/api/RemovedProject.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/DescriptionBlob.h"

#include <QObject>
#include <di++/di++>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class CAbstractDatabaseManager;
class CUser;

class CDescriptionStorageDb : public QObject, public CAbstractDescriptionStorage
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractDatabaseManager>;
    using Clock = std::function<qint64()>;

    static constexpr int kMaxEntriesPerProject = 100;

    explicit CDescriptionStorageDb(const Deps& deps);

    QString lastDescription(PN::Api::ProjectId projectId) override;
    std::vector<QString> descriptions(PN::Api::ProjectId projectId) override;
    void removeDescription(PN::Api::ProjectId projectId, const QString& text) override;
    std::vector<QString> findDescriptions(PN::Api::ProjectId projectId, const QString& text) override;
    void addDescription(PN::Api::ProjectId projectId, const QString& text) override;
    void moveUnassignedDescriptions(PN::Api::ProjectId projectId) override;

    // Milliseconds since the epoch for "now"; the system clock by default.
    void setClock(Clock clock);

public slots:
    void onProjectsRemoved(PN::Api::RemovedProjectList removedProjects);

private:
    struct SProjectRecord
    {
        PN::Descriptions::EntryList entries;
        int mostRecent = -1;   // index into entries; -1 while empty
    };

    using Records = std::unordered_map<PN::Api::ProjectId, SProjectRecord>;
    // Each legacy row, in the order read.
    using Legacy = std::vector<std::pair<PN::Api::ProjectId, PN::Descriptions::EntryList>>;
    // What the database thread found at sign-in.
    struct SLoaded
    {
        Legacy legacy;
        bool converted = false;
        Records stored;
    };

    void onSignedIn();
    void onSignedOff();
    void apply(const SLoaded& loaded);
    // Adds what was entered while the table was read to its record.
    static void mergeEntered(SProjectRecord& record, const PN::Descriptions::EntryList& entered);
    static void eraseDescription(Records& records, PN::Api::ProjectId projectId, const QString& text);
    static void moveUnassigned(Records& records, PN::Api::ProjectId projectId);
    // While the table is read, a removal or move is also kept to be made
    // again on what it holds.
    void whileLoading(std::function<void(Records&)> change);
    // On the database thread, touching no member.
    static bool convertLegacyTables(CAbstractDatabaseManager& database, const QString& email, qint64 time,
                                    Legacy& legacy);
    static Records read(CAbstractDatabaseManager& database, const QString& table, const QString& email);
    // false, with a warning, while nobody is signed in.
    bool isStoring() const;
    void save();
    qint64 now() const;
    static void sortAndMark(SProjectRecord& record);
    static void markMostRecent(SProjectRecord& record);

    Deps m_deps;
    Records m_projects;
    quint64 m_loadGeneration = 0;
    // The table is being read: what is entered meanwhile stays in memory
    // (a write would replace the table) and is merged into what it holds.
    bool m_loading = false;
    std::vector<std::function<void(Records&)>> m_changesWhileLoading;
    QString m_tableName;
    std::unordered_map<PN::Api::ProjectId, qint64> m_emptyDescriptionTimes;
    QString m_emptyDescriptionsEmail;
    Clock m_clock;
};
