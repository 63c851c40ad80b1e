#include "core/logging/log_files/CFileCompressor.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <zlib.h>

#include <array>

namespace {

// The gzip header: deflate, no flags, no modification time, no extra flags,
// operating system 11.
constexpr std::array<char, 10> kHeader = {'\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x0b'};

// Input is fed in slices so that a stop request is noticed during a long run.
constexpr qsizetype kSlice = 1 << 20;

void appendLittleEndian(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool stopRequested()
{
    const QThread* thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}

// Raw deflate (no zlib wrapper): window bits -15, memory level 8.
bool appendDeflateStream(QByteArray& out, const QByteArray& data)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;

    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    stream.avail_out = static_cast<uInt>(out.size() - start);

    qsizetype offset = 0;
    int result = Z_OK;
    do {
        if (stopRequested()) {
            deflateEnd(&stream);
            return false;
        }
        const qsizetype slice = qMin(kSlice, data.size() - offset);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + offset));
        stream.avail_in = static_cast<uInt>(slice);
        offset += slice;
        const int flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
        result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR || stream.avail_in != 0) {
            deflateEnd(&stream);
            return false;
        }
    } while (result != Z_STREAM_END);

    out.resize(start + static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return true;
}

} // namespace

QByteArray CFileCompressor::gzipMember(const QByteArray& data)
{
    QByteArray member(kHeader.data(), static_cast<qsizetype>(kHeader.size()));
    if (!appendDeflateStream(member, data))
        return QByteArray();

    const auto crc = static_cast<quint32>(
        crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(data.size())));
    appendLittleEndian(member, crc);
    appendLittleEndian(member, static_cast<quint32>(static_cast<quint64>(data.size()) & 0xFFFFFFFFu));
    return member;
}

bool CFileCompressor::compress(const QString& inputFilename, const QString& outputFilename)
{
    QFile input(inputFilename);
    QSaveFile output(outputFilename);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly)) {
        emit failed(inputFilename, outputFilename);
        return false;
    }

    const QByteArray data = input.readAll();
    const bool readFailed = input.error() != QFileDevice::NoError;
    input.close();
    const QByteArray member = readFailed ? QByteArray() : gzipMember(data);
    if (member.isEmpty() || output.write(member) != member.size() || !output.commit()) {
        output.cancelWriting();
        emit failed(inputFilename, outputFilename);
        return false;
    }

    emit finished(inputFilename, outputFilename);
    return true;
}
