#include "store/RecordListModel.h"

QHash<int, QByteArray> KLRecordListModelBase::rolesOf(const QMetaObject &meta)
{
    QHash<int, QByteArray> roles{{recordRole, "record"}};
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QByteArray name = meta.property(i).name();
        roles.insert(recordRole + 1 + i, name == "id" ? QByteArray("recordId") : name);
    }
    return roles;
}
