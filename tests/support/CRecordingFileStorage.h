#pragma once
// Stores nothing: records every upload request and answers each with a
// preset error code. Counts the replies still alive, so that a test sees
// that the caller released them.
#include "core/server/storage/CAbstractFileStorage.h"

#include <QList>

namespace PN::Test {

class CRecordingFileStorage : public CAbstractFileStorage
{
    Q_OBJECT

public:
    using CAbstractFileStorage::CAbstractFileStorage;

    CAbstractUploadFileReply* upload(CUploadFileRequest request) override;

    void setError(int error) { m_error = error; }
    QList<CUploadFileRequest> requests() const { return m_requests; }
    int liveReplies() const { return m_liveReplies; }

private:
    int m_error = 0;
    int m_liveReplies = 0;
    QList<CUploadFileRequest> m_requests;
};

} // namespace PN::Test
