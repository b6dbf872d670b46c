#include "queuewait.h"

#include "clioutput.h"
#include "common/interruptwatch.h"

#include "transfers/transfermanager.h"
#include "common/languagemanager.h"

#include <QCoroSignal>

QCoro::Task<void> untilQueueIdle(TransferManager& transfers)
{
    // The check and the wait happen in one turn of the event loop, so an idle signal cannot slip
    // by between them.
    TransferQueue& queue = transfers.queue();
    while (!queue.isIdle())
        co_await qCoro(&queue, &TransferQueue::idle);
}

void cancelOnInterrupt(InterruptWatch& watch, TransferManager& transfers)
{
    QObject::connect(&watch, &InterruptWatch::interrupted, &transfers, [&transfers] {
        printError(localized("已中断：正在取消传输"));
        transfers.cancelAll();
    });
}
