#pragma once
// Prepared statements kept for reuse, keyed by their text. Preparing costs
// far more than running a short statement, and the same few statements run
// for every row. The least recently used statement goes first when full.
#include <QSqlQuery>
#include <QString>

#include <optional>
#include <unordered_map>

class CPreparedQueryCache
{
public:
    explicit CPreparedQueryCache(qsizetype capacity = 64);

    // Takes out the query kept for statement, or nothing when there is none or
    // when it ran with another number of bound values: binding fewer values
    // would leave earlier ones in place instead of failing.
    std::optional<QSqlQuery> take(const QString& statement, qsizetype valueCount);
    // Keeps query, which ran statement with valueCount bound values.
    void give(const QString& statement, QSqlQuery query, qsizetype valueCount);
    // Forgets every statement (a schema change, a rollback, closing).
    void clear();
    // Statements kept, with a query or taken out at the moment.
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    struct SEntry
    {
        // Empty while taken out.
        std::optional<QSqlQuery> query;
        qsizetype valueCount = 0;
        quint64 lastUse = 0;
    };
    using Entries = std::unordered_map<QString, SEntry>; // not QHash: its copy-on-write would copy queries
    using Node = Entries::value_type;

    Node* find(const QString& statement);

    Entries m_entries;
    // The entry used last: rows written one by one use the same statement in
    // turn, and comparing the text is cheaper than hashing it.
    Node* m_last = nullptr;
    qsizetype m_capacity;
    quint64 m_uses = 0;
};
