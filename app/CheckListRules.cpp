/*
 * Copies a list widget's ticks and texts once, then answers each query from the copies; the
 * itemChanged connection keeps the ticks current until destruction.
 */
#include "CheckListRules.h"

#include <QFile>
#include <QListWidget>

CheckListRules::CheckListRules(const QListWidget& list) {
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem& item = *list.item(i);
        ticks.push_back(item.checkState() == Qt::Checked ? 1 : 0);
        texts.push_back(QFile::encodeName(item.text()).toStdString());
    }
    tickChanges =
        QObject::connect(&list, &QListWidget::itemChanged, [this, &list](QListWidgetItem* item) {
            const int row = list.row(item);
            // Rows outside the copy, -1 for an item not in the list included, are ignored: the
            // vector keeps its size and the pointer from TickBytes stays valid.
            if (row >= 0 && static_cast<size_t>(row) < ticks.size()) {
                ticks[static_cast<size_t>(row)] = item->checkState() == Qt::Checked ? 1 : 0;
            }
        });
}

CheckListRules::~CheckListRules() {
    // The list outlives this object and the lambda holds `this`, so a connection left in place
    // would write into a destroyed object.
    QObject::disconnect(tickChanges);
}

int CheckListRules::ItemCount() const {
    return static_cast<int>(ticks.size());
}

bool CheckListRules::Checked(int index) const {
    return ticks[static_cast<size_t>(index)] != 0;
}

const std::string& CheckListRules::ItemText(int index) const {
    return texts[static_cast<size_t>(index)];
}

const unsigned char* CheckListRules::TickBytes() const {
    return ticks.data();
}
