#pragma once

#include "transfers/existingtarget.h"

#include <QList>
#include <QString>

#include <optional>

// One user action's items, some of which would replace an item of their name at the target:
// asked about one at a time, or the rest at once, before any of them is queued. Items that
// replace nothing need no answer.
class ExistingItemsQuestion
{
public:
    struct Item
    {
        QString name;
        bool isFolder = false;
        // Something of its name is at the target.
        bool exists = false;
    };

    explicit ExistingItemsQuestion(QList<Item> items);

    // Every item that would replace something has its answer.
    bool isSettled() const { return !m_current; }
    // The item asked about now.
    std::optional<Item> current() const;
    // Items after the current one that would replace something too.
    int remainingAfterCurrent() const;
    // Answers for the current item, or for it and every one after it.
    void answer(ExistingTarget choice, bool forAllRemaining);
    // What to do with item `index`: replace for one that replaces nothing.
    ExistingTarget choiceFor(qsizetype index) const { return m_choices.value(index, ExistingTarget::replace); }
    qsizetype size() const { return m_items.size(); }

private:
    std::optional<qsizetype> nextUnanswered(qsizetype from) const;

    QList<Item> m_items;
    QList<ExistingTarget> m_choices;
    std::optional<qsizetype> m_current;
};
