#pragma once
#include <QList>
#include <array>

namespace PN::Server {

// Seconds between a failure and the next attempt: quick retries first, then
// hourly. After the last entry the table starts over.
inline constexpr std::array<int, 44> kRequestResendDelays = [] {
    std::array<int, 44> delays{};
    delays[0] = 5;
    delays[1] = 30;
    delays[2] = 180;
    delays[3] = 600;
    for (std::size_t i = 4; i < delays.size(); ++i)
        delays[i] = 3600;
    return delays;
}();

// Time-out of a resent request, in milliseconds.
inline constexpr int kResendTimeoutMs = 40000;

// kRequestResendDelays in milliseconds.
inline QList<int> defaultResendDelaysMs()
{
    QList<int> delays;
    delays.reserve(int(kRequestResendDelays.size()));
    for (int seconds : kRequestResendDelays)
        delays.append(seconds * 1000);
    return delays;
}

} // namespace PN::Server
