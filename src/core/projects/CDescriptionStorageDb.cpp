/*
 * Keeps a ranked list of descriptions per project in m_projects and writes the user's table from
 * that map. Sign-in chooses the table name and starts a read on the database thread; apply later
 * joins the result with what was entered in the meantime. Between these two points save does
 * nothing, and removals, moves and project deletions are recorded through whileLoading so that
 * they can be repeated on the stored rows. m_loadGeneration ties an answer to the sign-in that
 * asked for it, and an empty m_tableName means that nobody is signed in.
 */
#include "core/projects/CDescriptionStorageDb.h"

#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/user/CUser.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

using PN::Descriptions::EntryList;
using PN::Descriptions::SDescriptionEntry;

namespace {

// The current layout has one row per project with its entries encoded in a blob. The legacy names
// below belong to tables with one plain text per row, which convertLegacyTables reads.
const QString kProjectIdColumn = QStringLiteral("projectId");
const QString kDescriptionsColumn = QStringLiteral("activityDescriptions");
const QString kLegacyProjectIdColumn = QStringLiteral("project_id");
const QString kLegacyDescriptionColumn = QStringLiteral("activity_description");
constexpr int kTableVersion = 2;

// read and save both take the columns from here, so row positions agree: value 0 is the project
// id, value 1 the blob.
QStringList columns() { return {kProjectIdColumn, kDescriptionsColumn}; }

} // namespace

CDescriptionStorageDb::CDescriptionStorageDb(const Deps& deps)
    : m_deps(deps)
    , m_clock([] { return QDateTime::currentDateTime().toMSecsSinceEpoch(); })
{
    const auto user = m_deps.get<CUser>();
    connect(user.get(), &CUser::signedIn, this, &CDescriptionStorageDb::onSignedIn);
    connect(user.get(), &CUser::signedOff, this, &CDescriptionStorageDb::onSignedOff);
}

// The function must not be empty, since now calls it unchecked. Its times are compared with those
// already stored, so a clock that runs behind makes new entries look old.
void CDescriptionStorageDb::setClock(Clock clock) { m_clock = std::move(clock); }

qint64 CDescriptionStorageDb::now() const { return m_clock(); }

// Gives the text used last, or an empty string if there is none or an empty description was
// entered since. With a text used at 1000 and an empty one at 1500 the result is empty; a text
// added at 2000 shows again.
QString CDescriptionStorageDb::lastDescription(PN::Api::ProjectId projectId)
{
    QString text;
    const auto found = m_projects.find(projectId);
    if (found != m_projects.end() && found->second.mostRecent >= 0) {
        const SDescriptionEntry& entry = found->second.entries[size_t(found->second.mostRecent)];
        const auto empty = m_emptyDescriptionTimes.find(projectId);
        // Strictly less: if both carry the same millisecond, the empty description wins.
        if (empty == m_emptyDescriptionTimes.end() || empty->second < entry.lastUsed)
            text = entry.text;
    }
    logInfo(QStringLiteral("Getting last entered description for project %1 (\"%2\")").arg(projectId).arg(text));
    return text;
}

// The order is the one sortAndMark left, most used first, not latest first. An unknown project
// gives an empty list and gets no record.
std::vector<QString> CDescriptionStorageDb::descriptions(PN::Api::ProjectId projectId)
{
    std::vector<QString> texts;
    const auto found = m_projects.find(projectId);
    if (found == m_projects.end())
        return texts;
    for (const SDescriptionEntry& entry : found->second.entries)
        texts.push_back(entry.text);
    return texts;
}

// Tests the table name and not m_loading, so entries are accepted as soon as sign-in has begun,
// before the table has been read.
bool CDescriptionStorageDb::isStoring() const
{
    if (!m_tableName.isEmpty())
        return true;
    logWarning("Nobody is signed in: the activity descriptions are not stored");
    return false;
}

void CDescriptionStorageDb::removeDescription(PN::Api::ProjectId projectId, const QString& text)
{
    if (!isStoring())
        return;
    // Recorded as well as done below: otherwise apply would bring the text back from the stored
    // rows.
    whileLoading([projectId, text](Records& records) { eraseDescription(records, projectId, text); });
    eraseDescription(m_projects, projectId, text);
    save();
}

void CDescriptionStorageDb::eraseDescription(Records& records, PN::Api::ProjectId projectId, const QString& text)
{
    const auto found = records.find(projectId);
    if (found == records.end())
        return;
    EntryList& entries = found->second.entries;
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&text](const SDescriptionEntry& e) { return e.text == text; });
    if (entry != entries.end())
        entries.erase(entry);
    // Erasing keeps the order, so no sort is needed, but indexes shift: with A, B, C and
    // mostRecent 2, removing A leaves C at index 1. If nothing is left the record stays, with
    // mostRecent -1.
    markMostRecent(found->second);
}

// The change runs later, from apply, so it must capture its values by copy. Outside a load it is
// discarded, as the caller changes m_projects itself.
void CDescriptionStorageDb::whileLoading(std::function<void(Records&)> change)
{
    if (m_loading)
        m_changesWhileLoading.push_back(std::move(change));
}

// Finds the text anywhere in an entry, ignoring case. An empty search text is found at position 0
// everywhere and so returns the project's whole list, ranked.
std::vector<QString> CDescriptionStorageDb::findDescriptions(PN::Api::ProjectId projectId, const QString& text)
{
    struct SMatch
    {
        bool prefix;
        const SDescriptionEntry* entry;
        size_t index;
    };
    std::vector<SMatch> matches;
    const auto found = m_projects.find(projectId);
    if (found != m_projects.end()) {
        const EntryList& entries = found->second.entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            const qsizetype at = entries[i].text.indexOf(text, 0, Qt::CaseInsensitive);
            if (at >= 0)
                matches.push_back({at == 0, &entries[i], i});
        }
    }
    // A match at the start beats any use count: for "rep", "Report" used once comes before "Weekly
    // report" used ten times. Use count and then last use decide within each group.
    std::sort(matches.begin(), matches.end(), [](const SMatch& a, const SMatch& b) {
        if (a.prefix != b.prefix)
            return a.prefix;
        if (a.entry->useCount != b.entry->useCount)
            return a.entry->useCount > b.entry->useCount;
        if (a.entry->lastUsed != b.entry->lastUsed)
            return a.entry->lastUsed > b.entry->lastUsed;
        // Indexes are unique, so the order is fully determined although std::sort is not stable;
        // of two equal entries the later one comes first.
        return a.index > b.index;
    });
    std::vector<QString> texts;
    texts.reserve(matches.size());
    for (const SMatch& match : matches)
        texts.push_back(match.entry->text);
    return texts;
}

void CDescriptionStorageDb::addDescription(PN::Api::ProjectId projectId, const QString& text)
{
    logInfo(QStringLiteral("Adding activity description \"%1\" for project %2 to storage").arg(text).arg(projectId));
    if (!isStoring())
        return;
    const qint64 time = now();
    // An empty text never becomes an entry. Only its time is kept, in memory, for lastDescription
    // to compare, so there is nothing to save.
    if (text.isEmpty()) {
        m_emptyDescriptionTimes[projectId] = time;
        return;
    }
    SProjectRecord& record = m_projects[projectId];
    EntryList& entries = record.entries;
    const auto existing = std::find_if(entries.begin(), entries.end(),
                                       [&text](const SDescriptionEntry& e) { return e.text == text; });
    if (existing != entries.end()) {
        existing->lastUsed = time;
        ++existing->useCount;
    } else {
        // Leaves at most 99 entries, so that the new one makes 100. It is a loop because
        // moveUnassigned joins lists without trimming: a list of 130 loses 31 here. The least
        // recently used goes first, however often it was used.
        while (entries.size() > size_t(kMaxEntriesPerProject - 1)) {
            const auto oldest = std::min_element(entries.begin(), entries.end(),
                                                 [](const SDescriptionEntry& a, const SDescriptionEntry& b) {
                                                     return a.lastUsed < b.lastUsed;
                                                 });
            entries.erase(oldest);
        }
        entries.push_back({text, 1, time});
    }
    sortAndMark(record);
    save();
}

void CDescriptionStorageDb::moveUnassignedDescriptions(PN::Api::ProjectId projectId)
{
    whileLoading([projectId](Records& records) { moveUnassigned(records, projectId); });
    moveUnassigned(m_projects, projectId);
}

void CDescriptionStorageDb::moveUnassigned(Records& records, PN::Api::ProjectId projectId)
{
    const auto unassigned = records.find(-1);
    if (unassigned == records.end() || unassigned->second.entries.empty())
        return;
    // Copied first, because the erase destroys the record. This also holds when projectId is -1
    // itself: the entries are taken out and put into a fresh record.
    const EntryList moved = unassigned->second.entries;
    records.erase(unassigned);
    SProjectRecord& record = records[projectId];
    record.entries.insert(record.entries.end(), moved.begin(), moved.end());
    sortAndMark(record);
}

void CDescriptionStorageDb::onProjectsRemoved(PN::Api::RemovedProjectList removedProjects)
{
    whileLoading([removedProjects](Records& records) {
        for (const PN::Api::RemovedProject& project : removedProjects)
            records.erase(project.id);
    });
    bool removed = false;
    for (const PN::Api::RemovedProject& project : removedProjects) {
        logInfo(QStringLiteral("Removing descriptions for a project ID: %1 from the storage").arg(project.id));
        // The erase stands on the left of the || so that it runs for each project, even after an
        // earlier one has set the flag.
        removed = m_projects.erase(project.id) > 0 || removed;
    }
    if (removed)
        save();
}

void CDescriptionStorageDb::onSignedIn()
{
    const QString email = m_deps.get<CUser>()->email();
    // Empty descriptions are only remembered for the user who entered them.
    if (email != m_emptyDescriptionsEmail) {
        m_emptyDescriptionTimes.clear();
        m_emptyDescriptionsEmail = email;
    }
    m_tableName = email + QStringLiteral("_activity_descriptions");
    // Read on the database thread; a sign-out or another sign-in before the
    // answer makes it stale.
    const quint64 generation = ++m_loadGeneration;
    // From here until apply, save holds back. Changes recorded for an earlier read that was never
    // applied are dropped with it.
    m_loading = true;
    m_changesWhileLoading.clear();
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    // The first function runs on the database thread with copies and a weak pointer, the second
    // receives its result. The clock is read here, before the hand-over, so that m_clock is not
    // used on the other thread.
    database->runAsync<SLoaded>(
        this,
        [weakDatabase = std::weak_ptr<CAbstractDatabaseManager>(database), email, table = m_tableName,
         time = now()] {
            const auto db = weakDatabase.lock();
            if (!db)
                return SLoaded();
            SLoaded loaded;
            // Must come before createTable: a legacy table can bear the same name as the current
            // one and has to be dropped first.
            loaded.converted = convertLegacyTables(*db, email, time, loaded.legacy);
            db->createTable(table, kProjectIdColumn, columns(), {QStringLiteral("INTEGER"), QStringLiteral("BLOB")},
                            kTableVersion);
            loaded.stored = read(*db, table, email);
            return loaded;
        },
        [this, generation](SLoaded loaded) {
            // Sign-in makes the generation 1, sign-off 2, the next sign-in 3: an answer still
            // carrying 1 is ignored.
            if (generation != m_loadGeneration)
                return;
            apply(loaded);
        });
}

void CDescriptionStorageDb::apply(const SLoaded& loaded)
{
    // Cleared first, or the save at the end would return without writing.
    m_loading = false;
    const Records entered = std::exchange(m_projects, {});
    for (const auto& [projectId, texts] : loaded.legacy) {
        SProjectRecord& record = m_projects[projectId];
        for (const SDescriptionEntry& entry : texts) {
            const bool known = std::any_of(record.entries.begin(), record.entries.end(),
                                           [&entry](const SDescriptionEntry& e) { return e.text == entry.text; });
            if (!known)
                record.entries.push_back(entry);
            // Legacy entries all carry the time of the sign-in, so the first is as recent as the
            // others and no search is needed.
            record.mostRecent = 0;
        }
    }
    // A project with a row in the current table keeps that row; converted texts count only for
    // projects it lacks.
    for (const auto& [projectId, record] : loaded.stored)
        m_projects[projectId] = record;
    // Removals first, then what was entered: a text removed and entered
    // again stays.
    const auto changes = std::exchange(m_changesWhileLoading, {});
    for (const auto& change : changes)
        change(m_projects);
    for (const auto& [projectId, record] : entered)
        mergeEntered(m_projects[projectId], record.entries);
    // The legacy tables are already dropped at this point, so converted texts must be written now.
    // The other two conditions catch up on the saves held back during the load.
    if (loaded.converted || !entered.empty() || !changes.empty())
        save();
}

// Joins by exact text: 5 stored uses and 2 entered ones become 7, with the later of the two times.
// The limit is applied after the join, so the oldest entries go, whether stored or entered.
void CDescriptionStorageDb::mergeEntered(SProjectRecord& record, const EntryList& entered)
{
    EntryList& entries = record.entries;
    for (const SDescriptionEntry& entry : entered) {
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&entry](const SDescriptionEntry& e) { return e.text == entry.text; });
        if (same == entries.end()) {
            entries.push_back(entry);
            continue;
        }
        same->useCount += entry.useCount;
        same->lastUsed = std::max(same->lastUsed, entry.lastUsed);
    }
    while (entries.size() > size_t(kMaxEntriesPerProject)) {
        entries.erase(std::min_element(entries.begin(), entries.end(),
                                       [](const SDescriptionEntry& a, const SDescriptionEntry& b) {
                                           return a.lastUsed < b.lastUsed;
                                       }));
    }
    sortAndMark(record);
}

void CDescriptionStorageDb::onSignedOff()
{
    // Makes an answer still on its way stale, so that it cannot fill the map after the sign-off.
    ++m_loadGeneration;
    m_loading = false;
    m_changesWhileLoading.clear();
    // Nothing is saved here: writes already handed over carry their own rows. The times of empty
    // descriptions stay, for the case that the same user signs in again.
    m_projects.clear();
    // Until the next sign-in there is no table; the last user's stays as it is.
    m_tableName.clear();
}

// Returns true if a legacy table was there, even one without usable rows. Each text found becomes
// an entry with use count 1 and the given time.
bool CDescriptionStorageDb::convertLegacyTables(CAbstractDatabaseManager& database, const QString& email,
                                                qint64 time, Legacy& legacy)
{
    QStringList candidates{email + QStringLiteral("_last_activity_description")};
    const QString descriptionTable = email + QStringLiteral("_activity_descriptions");
    if (database.tableExists(descriptionTable)) {
        const auto info = database.getTableInfo(descriptionTable);
        // The current table shares this name, so the layout decides: its column projectId becomes
        // "projectid" in lower case, does not equal "project_id", and the table is left alone.
        const bool oldLayout = info.size() == 2 && std::any_of(info.begin(), info.end(), [](const auto& column) {
                                   return column.primaryKey && column.name.toLower() == kLegacyProjectIdColumn;
                               });
        if (oldLayout)
            candidates.append(descriptionTable);
    }
    bool found = false;
    for (const QString& table : candidates) {
        if (!database.tableExists(table))
            continue;
        found = true;
        QList<QVariantList> rows;
        database.get(table, {kLegacyProjectIdColumn, kLegacyDescriptionColumn}, rows);
        for (const QVariantList& row : rows) {
            const QString text = row.value(1).toString();
            if (!text.isEmpty())
                legacy.push_back({row.value(0).toInt(), {{text, 1, time}}});
        }
        database.dropTable(table);
    }
    return found;
}

CDescriptionStorageDb::Records CDescriptionStorageDb::read(CAbstractDatabaseManager& database, const QString& table,
                                                           const QString& email)
{
    logInfo(QStringLiteral("Loading last entered descriptions for projects for the user: %1").arg(email));
    Records records;
    QList<QVariantList> rows;
    database.get(table, columns(), rows);
    for (const QVariantList& row : rows) {
        const PN::Api::ProjectId projectId = row.value(0).toInt();
        const QByteArray data = row.value(1).toByteArray();
        SProjectRecord& record = records[projectId];
        if (auto entries = PN::Descriptions::decodeEntries(data)) {
            record.entries = std::move(*entries);
        } else {
            logWarning(QStringLiteral("Damaged activity descriptions of project %1 read as empty (%2 bytes)")
                           .arg(projectId)
                           .arg(data.size()));
            record.entries.clear();
        }
        // The blob is made from the entries alone, so mostRecent has to be worked out again after
        // reading.
        sortAndMark(record);
    }
    return records;
}

// Replaces the whole table rather than single rows. Without a table, or while it is being read,
// the change stays in memory only.
void CDescriptionStorageDb::save()
{
    if (m_tableName.isEmpty() || m_loading)
        return;
    // The function runs later on the database thread: it gets the rows as
    // they are now, never the live map.
    QList<QVariantList> rows;
    rows.reserve(qsizetype(m_projects.size()));
    for (const auto& [projectId, record] : m_projects)
        rows.append({projectId, PN::Descriptions::encodeEntries(record.entries)});
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    const std::weak_ptr<CAbstractDatabaseManager> weakDatabase = database;
    database->runTransaction([weakDatabase, table = m_tableName, rows = std::move(rows)] {
        const auto db = weakDatabase.lock();
        if (!db)
            return;
        // Emptying the table first removes the rows of projects no longer in the map; an empty map
        // leaves an empty table.
        db->truncateTable(table);
        if (!rows.isEmpty())
            db->put(table, columns(), rows);
    });
}

// Has to follow any change that adds entries or alters counts or times. Used 3 times at 100, 5
// times at 50 and 3 times at 200 becomes 5/50, 3/200, 3/100, with mostRecent 1.
void CDescriptionStorageDb::sortAndMark(SProjectRecord& record)
{
    std::stable_sort(record.entries.begin(), record.entries.end(),
                     [](const SDescriptionEntry& a, const SDescriptionEntry& b) {
                         if (a.useCount != b.useCount)
                             return a.useCount > b.useCount;
                         return a.lastUsed > b.lastUsed;
                     });
    markMostRecent(record);
}

void CDescriptionStorageDb::markMostRecent(SProjectRecord& record)
{
    record.mostRecent = -1;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        // Strictly greater, so the first of equal times is kept: 30, 50, 50 gives index 1. An
        // empty list leaves -1.
        if (record.mostRecent < 0 || record.entries[i].lastUsed > record.entries[size_t(record.mostRecent)].lastUsed)
            record.mostRecent = int(i);
    }
}
