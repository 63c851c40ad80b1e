#pragma once
// The stored form of one project's descriptions: a big-endian QDataStream of
// a 32-bit count followed by that many (text, use count, last used) entries.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace PN::Descriptions {

struct SDescriptionEntry
{
    QString text;
    qint32 useCount = 1;
    qint64 lastUsed = 0;   // ms since the epoch

    bool operator==(const SDescriptionEntry&) const = default;
};

using EntryList = std::vector<SDescriptionEntry>;

QByteArray encodeEntries(const EntryList& entries);
// Nothing when the bytes do not hold a whole, consistent list: a negative
// count, a count or text length beyond the bytes left, a failed stream read.
std::optional<EntryList> decodeEntries(const QByteArray& data);

} // namespace PN::Descriptions
