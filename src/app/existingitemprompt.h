#pragma once

#include "transfers/existingitemsquestion.h"

#include <QObject>
#include <QString>

// The question the window asks before a transfer would replace something: which item, whether it
// is a folder (replacing merges into it), which way it goes, and how many more would replace
// something too. `open` false when nothing is asked.
struct ExistingItemPrompt
{
    Q_GADGET
    Q_PROPERTY(bool open MEMBER open CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool isFolder MEMBER isFolder CONSTANT)
    Q_PROPERTY(bool toPhone MEMBER toPhone CONSTANT)
    Q_PROPERTY(int remaining MEMBER remaining CONSTANT)

public:
    bool open = false;
    QString name;
    bool isFolder = false;
    bool toPhone = false;
    int remaining = 0;

    static ExistingItemPrompt of(const ExistingItemsQuestion& question, bool toPhone)
    {
        const std::optional<ExistingItemsQuestion::Item> item = question.current();
        if (!item)
            return {};
        return {true, item->name, item->isFolder, toPhone, question.remainingAfterCurrent()};
    }
};
