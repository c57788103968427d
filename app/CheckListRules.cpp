#include "CheckListRules.h"

#include <QFile>
#include <QListWidget>

int CheckListRules::ItemCount() const {
    return list.count();
}

bool CheckListRules::Checked(int index) const {
    return list.item(index)->checkState() == Qt::Checked;
}

std::string CheckListRules::ItemText(int index) const {
    return QFile::encodeName(list.item(index)->text()).toStdString();
}
