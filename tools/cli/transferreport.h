#pragma once

#include "clicommand.h"

class TaskListModel;

// What became of a batch of transfers, told on standard error once the queue is idle: each
// failure, each check that failed or could not be made, hidden items left out, and a transfer
// that carried nothing. The "[VERIFY] " lines themselves come from the engine.
class TransferReport
{
public:
    explicit TransferReport(const TaskListModel& tasks) : m_tasks(tasks) { }

    // Prints the report for every task and returns the batch's exit status, decided by each
    // task's result (its failure's kind and its check), never by a text.
    ExitStatus print() const;

private:
    const TaskListModel& m_tasks;
};
