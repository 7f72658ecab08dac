#pragma once
#include "link/ConsoleEntry.h"

#include <QAbstractListModel>
#include <QList>

// The adapter console, oldest line first, as a list model so that one new line
// updates one row of the screen rather than the whole list.
class KLConsoleLogModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TimeRole, DirectionRole, TextRole };

    explicit KLConsoleLogModel(qsizetype limit, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<KLConsoleEntry> &entries() const { return m_entries; }
    // Appends and drops the oldest lines beyond the limit.
    void append(const KLConsoleEntry &entry);
    void clear();

signals:
    void countChanged();

private:
    QList<KLConsoleEntry> m_entries;
    qsizetype m_limit;
};
