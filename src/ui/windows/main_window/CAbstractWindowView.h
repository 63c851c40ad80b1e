#pragma once
// The base of every window view that a controller drives; it declares nothing
// of its own.
class CAbstractWindowView
{
public:
    virtual ~CAbstractWindowView() = default;
};
