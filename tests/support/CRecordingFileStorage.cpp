/*
 * Hands each caller a new reply without a parent, so the live count falls only when somebody
 * deletes that reply.
 */
#include "support/CRecordingFileStorage.h"

#include "support/CRecordingUploadFileReply.h"

namespace PN::Test {

CAbstractUploadFileReply* CRecordingFileStorage::upload(CUploadFileRequest request)
{
    m_requests.append(request);
    // The id is the count after appending: the first upload gets 1.
    auto* reply = new CRecordingUploadFileReply(request, m_error, static_cast<uint>(m_requests.size()));
    ++m_liveReplies;
    // With this as context, a reply that outlives the storage no longer reaches the counter.
    connect(reply, &QObject::destroyed, this, [this] { --m_liveReplies; });
    return reply;
}

} // namespace PN::Test
