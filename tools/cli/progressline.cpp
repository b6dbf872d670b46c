/*
 * Draws one progress bar on standard error, redrawn in place, and only while standard error is a
 * terminal. The constructor follows each row added to the task model and redraws on that task's
 * progress and status signals. Output through printOut, printError or diagnostics first erases the
 * bar through hooks installed here. finish, which the destructor also runs, erases the bar and
 * removes those hooks.
 */
#include "progressline.h"

#include "common/visibletext.h"

#include "clioutput.h"

#include "transfers/tasklistmodel.h"
#include "transport/diagnostics.h"

#include <cstdio>

#include <unistd.h>

// When standard error is not a terminal, nothing is connected or hooked, and every later call
// returns at once.
ProgressLine::ProgressLine(TaskListModel& tasks) : m_enabled(::isatty(STDERR_FILENO) == 1)
{
    if (!m_enabled)
        return;
    QObject::connect(&tasks, &TaskListModel::rowsInserted, this,
                     [this, &tasks](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             follow(tasks.tasks().at(row));
                     });
    setBeforeEachPrint([this] { clear(); });
    Diagnostics::setBeforeEachLine([this] { clear(); });
}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::follow(TransferTask* task)
{
    const auto redraw = [this, task] { draw(task); };
    QObject::connect(task, &TransferTask::progressChanged, this, redraw);
    QObject::connect(task, &TransferTask::statusChanged, this, redraw);
}

void ProgressLine::draw(const TransferTask* task)
{
    if (!m_enabled || task->status() == TransferTask::Status::waiting)
        return;
    constexpr int width = 30;
    // Rounds to the nearest cell: progress 0.5 gives int(15.5) = 15 '#' and 15 '-'. The percentage
    // truncates instead, so 0.999 shows 99%.
    const int filled = int(task->progress() * width + 0.5);
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(width - filled, '-');
    // "\r" returns to the start of the line, and "\x1b[K" erases whatever a longer earlier line
    // left past the new text.
    const QByteArray line = "\r[" + bar + "] " + QByteArray::number(int(task->progress() * 100)).rightJustified(3, ' ')
                            + "% " + task->directionText().toUtf8() + " " + visibleText(task->name()).toUtf8()
                            + "\x1b[K";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::finish()
{
    if (!m_enabled)
        return;
    clear();
    // Disabling here makes late progress signals draw nothing and keeps a second finish from doing
    // anything.
    m_enabled = false;
    setBeforeEachPrint({});
    Diagnostics::setBeforeEachLine({});
}

void ProgressLine::clear()
{
    if (!m_drawn)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
}
