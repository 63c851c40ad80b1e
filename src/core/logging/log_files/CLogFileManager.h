#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractFileStorage;
class CAbstractUploadFileReply;
class CAbstractUserSession;
class CFileCompressor;
class QThread;

// Compresses the previous run's log on the "Packer Thread", uploads the
// archives of the log directory to the log bucket (into the folder of the
// remembered address whose last sign-in is the oldest) and deletes each one
// once stored; uploads the list of remembered addresses once per process into
// each address's folder. Construction starts the work. In test mode it does
// nothing.
class CLogFileManager : public QObject
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractUserSession, CAbstractFileStorage, CAbstractApiServerAvailabilityChecker>;

    // How long stopping the packer thread may take before it is left to end
    // on its own.
    static constexpr int kDefaultThreadStopTimeoutMs = 10000;

    explicit CLogFileManager(const Deps& deps, int threadStopTimeoutMs = kDefaultThreadStopTimeoutMs,
                             QObject* parent = nullptr);
    ~CLogFileManager() override;

signals:
    void compress(QString inputFilename, QString outputFilename);

private slots:
    void onCompressionFinished(const QString& inputFilename, const QString& outputFilename);
    void onCompressionFailed();
    void onCompressedLogUploaded(CAbstractUploadFileReply* reply);
    void uploadEmails();
    void onEmailsUploaded(CAbstractUploadFileReply* reply);

private:
    void compressOldLogFile();
    QStringList compressedLogFiles() const;
    void uploadCompressedLogFiles(const QStringList& files);
    QByteArray emailsFileContent() const;
    // Interrupts, quits and waits for the packer thread at most the stop
    // timeout; false (and a warning) when it still runs.
    bool stopPackerThread();

    Deps m_deps;
    CFileCompressor* m_compressor;
    QThread* m_packerThread;
    QStringList m_emails;
    bool m_emailsUploaded = false;
    int m_threadStopTimeoutMs;
};
