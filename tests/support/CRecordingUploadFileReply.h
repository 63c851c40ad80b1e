/*
 * Copies the request and fixes the outcome at construction, so the getters give the same answers
 * before and after finished is emitted.
 */
#pragma once
// A reply that finishes from the event loop with a preset error code.
#include "core/server/storage/CAbstractUploadFileReply.h"

#include <QTimer>

namespace PN::Test {

class CRecordingUploadFileReply : public CAbstractUploadFileReply
{
    Q_OBJECT

public:
    CRecordingUploadFileReply(const CUploadFileRequest& request, int error, uint id)
        : m_request(request), m_error(error), m_id(id)
    {
        // Even a zero delay waits for the event loop, so the caller can still connect to finished
        // after upload() returns. Deleting the reply first cancels it.
        QTimer::singleShot(0, this, &CAbstractUploadFileReply::finished);
    }

    uint id() const override { return m_id; }
    // Only a success has a URL, ending in the id; any other error code gives an empty one.
    QUrl url() const override { return m_error == kNoError ? QUrl(QStringLiteral("https://storage.invalid/%1").arg(m_id)) : QUrl(); }
    int error() const override { return m_error; }
    CUploadFileRequest request() const override { return m_request; }

private:
    CUploadFileRequest m_request;
    int m_error;
    uint m_id;
};

} // namespace PN::Test
