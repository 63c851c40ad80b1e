#pragma once
#include <QObject>
#include <QString>

// Writes a file as one gzip member: fixed header (no name, no time, extra
// flags 0, operating system 11), the raw deflate stream of the whole input at
// level 9, then its CRC-32 and length. The file is read and compressed in
// memory. Lives on the packer thread or on the caller's stack.
class CFileCompressor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The gzip member for data, byte for byte as compress writes it. Empty when
    // the running thread was asked to stop before the stream was complete.
    static QByteArray gzipMember(const QByteArray& data);

public slots:
    // Emits finished or failed, and returns whether the archive was written.
    // The archive appears complete or not at all: it is written beside its
    // final name and renamed into place.
    bool compress(const QString& inputFilename, const QString& outputFilename);

signals:
    void finished(QString inputFilename, QString outputFilename);
    void failed(QString inputFilename, QString outputFilename);
};
