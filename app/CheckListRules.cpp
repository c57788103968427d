#include "CheckListRules.h"

#include <QFile>
#include <QListWidget>

CheckListRules::CheckListRules(const QListWidget& list) {
    items.reserve(static_cast<size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem& item = *list.item(i);
        items.push_back(
            {item.checkState() == Qt::Checked, QFile::encodeName(item.text()).toStdString()});
    }
    tickChanges =
        QObject::connect(&list, &QListWidget::itemChanged, [this, &list](QListWidgetItem* item) {
            const int row = list.row(item);
            if (row >= 0 && static_cast<size_t>(row) < items.size()) {
                items[static_cast<size_t>(row)].checked = item->checkState() == Qt::Checked;
            }
        });
}

CheckListRules::~CheckListRules() {
    QObject::disconnect(tickChanges);
}

int CheckListRules::ItemCount() const {
    return static_cast<int>(items.size());
}

bool CheckListRules::Checked(int index) const {
    return items[static_cast<size_t>(index)].checked;
}

const std::string& CheckListRules::ItemText(int index) const {
    return items[static_cast<size_t>(index)].text;
}
