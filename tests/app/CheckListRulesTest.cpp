// The main window's tick lists as the walk reads them: each tick as it stands when asked, the
// texts as bytes.
#include <gtest/gtest.h>

#include <QListWidget>

#include "CheckListRules.h"

namespace {
QListWidgetItem* AddItem(QListWidget& list, const QString& text, bool ticked) {
    auto* item = new QListWidgetItem(text, &list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}
} // namespace

TEST(CheckListRules, EachTickIsTheListsOwnAtTheMomentItIsAsked) {
    QListWidget list;
    AddItem(list, QStringLiteral("*.obj"), true);
    QListWidgetItem* second = AddItem(list, QStringLiteral("*.t\u00e4s"), false);
    AddItem(list, QStringLiteral("CVS"), true);
    const CheckListRules rules(list);
    ASSERT_EQ(rules.ItemCount(), 3);
    EXPECT_TRUE(rules.Checked(0));
    EXPECT_FALSE(rules.Checked(1));
    EXPECT_TRUE(rules.Checked(2));
    EXPECT_EQ(rules.ItemText(1), "*.t\xc3\xa4s");
    const unsigned char* ticks = rules.TickBytes(); // what the walk reads at every entry
    ASSERT_NE(ticks, nullptr);

    // Ticks changed while the rules live, as events handled during a walk could change them.
    second->setCheckState(Qt::Checked);
    list.item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(rules.Checked(0));
    EXPECT_TRUE(rules.Checked(1));
    EXPECT_TRUE(rules.Checked(2));
    EXPECT_EQ(ticks[0], 0);
    EXPECT_NE(ticks[1], 0);
    EXPECT_NE(ticks[2], 0);
    second->setCheckState(Qt::PartiallyChecked); // not a tick
    EXPECT_FALSE(rules.Checked(1));
    EXPECT_EQ(ticks[1], 0);
}

TEST(CheckListRules, RulesGoneLeaveTheListAlone) {
    QListWidget list;
    QListWidgetItem* item = AddItem(list, QStringLiteral("*.bak"), false);
    { const CheckListRules rules(list); }
    item->setCheckState(Qt::Checked); // would write into the rules' freed copy if still connected
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
}
