#include "core/projects/DescriptionBlob.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace PN::Descriptions {

namespace {

// The smallest entry: an empty text's length, the use count, the time.
constexpr qint64 kMinEntryBytes = 4 + 4 + 8;

} // namespace

QByteArray encodeEntries(const EntryList& entries)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << qint32(entries.size());
    for (const SDescriptionEntry& entry : entries)
        stream << entry.text << entry.useCount << entry.lastUsed;
    return data;
}

std::optional<EntryList> decodeEntries(const QByteArray& data)
{
    QDataStream stream(data);
    const auto bytesLeft = [&stream] { return stream.device()->bytesAvailable(); };
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count < 0 || qint64(count) * kMinEntryBytes > bytesLeft())
        return std::nullopt;
    EntryList entries;
    entries.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        // The text's byte length is checked before QString allocates for it.
        const QByteArray lengthBytes = stream.device()->peek(4);
        if (lengthBytes.size() != 4)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(lengthBytes.constData());
        if (length != 0xffffffffu && (length % 2 != 0 || qint64(length) + kMinEntryBytes > bytesLeft()))
            return std::nullopt;
        SDescriptionEntry entry;
        stream >> entry.text >> entry.useCount >> entry.lastUsed;
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace PN::Descriptions
