#pragma once
#include "core/api/SActivity.h"

#include <QString>

namespace PN::Tracking {

// The local id of an activity of the oldest storage: a hash of its key text.
// Activities, proofs and snapshots of one legacy activity meet under this id.
PN::Api::ActivityId legacyActivityId(const QString& text);

} // namespace PN::Tracking
