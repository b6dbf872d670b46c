/*
 * Walks the items, stopping only at those with exists set: m_current is the one asked about now.
 * Each answer fills m_choices for that item, or for it and every later existing one, then moves
 * on. Choices start as replace, so items never asked about keep it.
 */
#include "existingitemsquestion.h"

ExistingItemsQuestion::ExistingItemsQuestion(QList<Item> items)
    : m_items(std::move(items))
    , m_choices(m_items.size(), ExistingTarget::replace)
{
    m_current = nextUnanswered(0);
}

std::optional<ExistingItemsQuestion::Item> ExistingItemsQuestion::current() const
{
    if (!m_current)
        return std::nullopt;
    return m_items[*m_current];
}

int ExistingItemsQuestion::remainingAfterCurrent() const
{
    if (!m_current)
        return 0;
    int count = 0;
    for (qsizetype i = *m_current + 1; i < m_items.size(); ++i)
        count += m_items[i].exists ? 1 : 0;
    return count;
}

void ExistingItemsQuestion::answer(ExistingTarget choice, bool forAllRemaining)
{
    if (!m_current)
        return;
    // With 5 items and the current at 2, answering for all sets choices 2 to 4 where exists holds,
    // then the search starts at 5, finds none, and the question is settled.
    const qsizetype last = forAllRemaining ? m_items.size() - 1 : *m_current;
    for (qsizetype i = *m_current; i <= last; ++i) {
        if (m_items[i].exists)
            m_choices[i] = choice;
    }
    m_current = nextUnanswered(last + 1);
}

std::optional<qsizetype> ExistingItemsQuestion::nextUnanswered(qsizetype from) const
{
    for (qsizetype i = from; i < m_items.size(); ++i) {
        if (m_items[i].exists)
            return i;
    }
    return std::nullopt;
}
