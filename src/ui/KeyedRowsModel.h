#pragma once
#include "ui/ListProxyModel.h"

// What the group views on a store list share: the list, the role whose value says which group a
// row belongs to (by its name, as a delegate reads it: "moduleCode"), and the row count. Whether a
// row is shown can depend on the rows before it, so every change to the list looks at all rows
// again; the lists are short.
class KLKeyedRowsModel : public KLListProxyModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
public:
    explicit KLKeyedRowsModel(QObject *parent = nullptr);

    const QString &role() const { return m_role; }
    void setRole(const QString &role);

signals:
    void roleChanged();

protected:
    // False while the list has no role of that name: no row is shown then.
    bool hasKeyRole() const { return m_keyRole >= 0; }
    QVariant keyOf(int sourceRow, const QModelIndex &sourceParent) const;
    void listTaken() override { resolveRole(); }

private:
    void resolveRole();

    QString m_role;
    int m_keyRole = -1;
};
