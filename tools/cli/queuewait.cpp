#include "queuewait.h"

#include "clioutput.h"
#include "common/interruptwatch.h"

#include "app/macviewmodel.h"
#include "common/languagemanager.h"

#include <QCoroSignal>

QCoro::Task<void> untilQueueIdle(MacViewModel& viewModel)
{
    // The check and the wait happen in one turn of the event loop, so an idle signal cannot slip
    // by between them.
    TransferQueue& queue = viewModel.transferQueue();
    while (!queue.isIdle())
        co_await qCoro(&queue, &TransferQueue::idle);
}

void cancelOnInterrupt(InterruptWatch& watch, MacViewModel& viewModel)
{
    QObject::connect(&watch, &InterruptWatch::interrupted, &viewModel, [&viewModel] {
        printError(localized("已中断：正在取消传输"));
        viewModel.cancelAllTasks();
    });
}
