#pragma once

#include <QCoroTask>

class InterruptWatch;
class TransferManager;

// What every transferring command does while its queue runs.

// Waits until every queued transfer has returned.
QCoro::Task<void> untilQueueIdle(TransferManager& transfers);

// Ctrl+C or SIGTERM while transfers run cancels them all, as the window's cancel buttons would:
// nothing half-written is kept, and the command ends as failed.
void cancelOnInterrupt(InterruptWatch& watch, TransferManager& transfers);
