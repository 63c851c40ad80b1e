#pragma once
// Base of the companion data classes: a back pointer to the owning object.
template <typename Owner>
class QxtPrivate
{
public:
    virtual ~QxtPrivate() = default;

    void setPublic(Owner* owner) { m_owner = owner; }
    Owner& owner() const { return *m_owner; }

private:
    Owner* m_owner = nullptr;
};
