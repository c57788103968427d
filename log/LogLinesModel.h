#pragma once

#include <QAbstractListModel>

class LineRing;
class Mutex;

// The log list's rows, read straight from the log window's line buffer: the model keeps no copy
// of a line. The number of rows it reports is the count last given to SetRowCount, not the size
// of the buffer, so the list only learns of new lines when its owner says so.
class LogLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    // lock guards lines; both must outlive the model.
    LogLinesModel(Mutex& lock, const LineRing& lines, QObject* parent = nullptr);

    // The count last set (0 at first).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // For the display and the tool tip role, the line at the row's index in the buffer (oldest at
    // 0), taken under the lock and decoded from the local 8-bit encoding; an empty value for other
    // roles and for rows beyond the count or the buffer.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Makes count the number of rows the views see, telling them of the rows added or removed at
    // the end. Rows that stay are not announced as changed: the owner repaints the view.
    void SetRowCount(int count);

private:
    Mutex& lock;
    const LineRing& lines;
    int rows = 0;
};
