/*
 * Feeds the list from the shared buffer: SetRowCount decides which rows exist, and data looks up a
 * row's text under the lock when a view asks.
 */
#include "LogLinesModel.h"

#include "LineRing.h"

#include "Mutex.h"
#include "ScopedLock.h"

LogLinesModel::LogLinesModel(Mutex& lock, const LineRing& lines, QObject* parent)
    : QAbstractListModel(parent), lock(lock), lines(lines) {}

int LogLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows;
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const {
    // The tool tip is the whole line, which the list cuts at its edge.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
        index.row() >= rows) {
        return {};
    }
    ScopedLock<Mutex> guard(lock);
    const auto row = static_cast<size_t>(index.row());
    // The buffer may have been cleared since the count was set, so the index is checked again
    // under the lock.
    if (row >= lines.size()) {
        return {};
    }
    const std::string& line = lines[row];
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

void LogLinesModel::SetRowCount(int count) {
    if (count > rows) {
        // Both ends are inclusive: growing from 3 rows to 5 announces 3 to 4.
        beginInsertRows(QModelIndex(), rows, count - 1);
        rows = count;
        endInsertRows();
    } else if (count < rows) {
        beginRemoveRows(QModelIndex(), count, rows - 1);
        rows = count;
        endRemoveRows();
    }
}
