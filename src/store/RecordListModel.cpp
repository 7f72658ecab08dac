#include "store/RecordListModel.h"

#include <algorithm>

QHash<int, QByteArray> KLRecordListModelBase::rolesOf(const QMetaObject &meta)
{
    QHash<int, QByteArray> roles{{recordRole, "record"}};
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QByteArray name = meta.property(i).name();
        roles.insert(recordRole + 1 + i, name == "id" ? QByteArray("recordId") : name);
    }
    return roles;
}

QList<bool> KLRecordListModelBase::longestRisingRun(const QList<qsizetype> &values)
{
    // Patience sorting: tails[k] is the index of the smallest value that ends a rising run of
    // k + 1 values so far; each value remembers the one before it in its run.
    QList<qsizetype> tails;
    QList<qsizetype> previous(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto slot = std::lower_bound(tails.begin(), tails.end(), values.at(i),
                                           [&values](qsizetype tail, qsizetype v) { return values.at(tail) < v; });
        if (slot != tails.begin())
            previous[i] = *(slot - 1);
        if (slot == tails.end())
            tails.append(i);
        else
            *slot = i;
    }
    QList<bool> inRun(values.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.constLast(); i >= 0; i = previous.at(i))
        inRun[i] = true;
    return inRun;
}
