#pragma once
#include <QObject>

// Base of the store's feature objects (store.connection, store.map, ...): a small QObject that
// publishes one feature's state and keeps the working state behind it. Only the store writes it,
// through its private setters or by calling its steps; a property notifies when it changes.
class KLFeature : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    template<typename T, typename Owner>
    void assign(T &field, const T &value, void (Owner::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(static_cast<Owner *>(this)->*changed)();
    }
};
