#pragma once
// Records what the user did with the interface as usage events; whether and
// how they are sent is the tracker's business.

class CAbstractUsageTracker
{
public:
    virtual ~CAbstractUsageTracker() = default;

    // The event "UI Control Interacted" with the control's kind and title.
    virtual void trackUiControlInteracted(const char* controlType, const char* title) = 0;
};
