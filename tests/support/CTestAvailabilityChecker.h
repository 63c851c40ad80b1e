/*
 * Availability begins as false and changes only through setAvailable(), which stop() calls too;
 * start() leaves it as it is.
 */
#pragma once
// Server availability that a test sets directly.
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"

namespace PN::Test {

class CTestAvailabilityChecker : public CAbstractApiServerAvailabilityChecker
{
    Q_OBJECT

public:
    using CAbstractApiServerAvailabilityChecker::CAbstractApiServerAvailabilityChecker;

    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available) override
    {
        if (m_available == available)
            return;
        // Stored before the signal, so a slot that asks isAvailable() sees the new value. Setting
        // the same value again emits nothing.
        m_available = available;
        emit availabilityChanged(available);
    }
    void start() override {}
    void stop() override { setAvailable(false); }

private:
    bool m_available = false;
};

} // namespace PN::Test
