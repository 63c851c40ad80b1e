#include "core/database/CPreparedQueryCache.h"

#include <utility>

CPreparedQueryCache::CPreparedQueryCache(qsizetype capacity)
    : m_capacity(capacity)
{
}

CPreparedQueryCache::Node* CPreparedQueryCache::find(const QString& statement)
{
    if (m_last && m_last->first == statement)
        return m_last;
    const auto it = m_entries.find(statement);
    if (it == m_entries.end())
        return nullptr;
    // Elements keep their address when the table grows, unlike iterators.
    m_last = &*it;
    return m_last;
}

std::optional<QSqlQuery> CPreparedQueryCache::take(const QString& statement, qsizetype valueCount)
{
    Node* const node = find(statement);
    if (!node || !node->second.query || node->second.valueCount != valueCount)
        return std::nullopt;
    return std::exchange(node->second.query, std::nullopt);
}

void CPreparedQueryCache::give(const QString& statement, QSqlQuery query, qsizetype valueCount)
{
    if (m_capacity <= 0)
        return;
    // Ends a read that stopped early: an open statement would keep SQLite
    // from dropping its table or vacuuming. A write has run to its end.
    if (query.isSelect())
        query.finish();
    Node* node = find(statement);
    if (!node) {
        if (size() >= m_capacity) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            }
            if (&*oldest == m_last)
                m_last = nullptr;
            m_entries.erase(oldest);
        }
        node = &*m_entries.try_emplace(statement).first;
        m_last = node;
    }
    node->second.query = std::move(query);
    node->second.valueCount = valueCount;
    node->second.lastUse = ++m_uses;
}

void CPreparedQueryCache::clear()
{
    m_last = nullptr;
    m_entries.clear();
}
