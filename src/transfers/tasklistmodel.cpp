/*
 * Exposes the transfer tasks to views through one role that carries the task object itself. append
 * takes ownership by reparenting each task to the model. Both append and removeIf emit
 * countChanged and statusesChanged, and each task's statusChanged is forwarded, so activeCount and
 * finishedCount stay current.
 */
#include "tasklistmodel.h"

#include <algorithm>

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tasks.size() || role != TaskRole)
        return {};
    // Handing over the task as a QObject pointer lets a view read its properties directly.
    return QVariant::fromValue(static_cast<QObject*>(m_tasks[index.row()]));
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    return {{TaskRole, "task"}};
}

int TaskListModel::activeCount() const
{
    return int(
        std::count_if(m_tasks.cbegin(), m_tasks.cend(), [](const TransferTask* task) { return !task->isFinished(); }));
}

void TaskListModel::append(TransferTask* task)
{
    // As the task's parent, the model owns it, so the deleteLater calls in removeIf are what free
    // removed tasks.
    task->setParent(this);
    connect(task, &TransferTask::statusChanged, this, &TaskListModel::statusesChanged);
    beginInsertRows({}, int(m_tasks.size()), int(m_tasks.size()));
    m_tasks.append(task);
    endInsertRows();
    emit countChanged();
    emit statusesChanged();
}

void TaskListModel::removeIf(const std::function<bool(const TransferTask*)>& drop)
{
    bool removed = false;
    // Walking from the last row down keeps the lower indices valid while rows are taken out: with
    // four rows and rows 1 and 3 dropped, row 3 goes first and row 1 still names the same task.
    for (qsizetype row = m_tasks.size() - 1; row >= 0; --row) {
        if (!drop(m_tasks[row]))
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_tasks.takeAt(row)->deleteLater();
        endRemoveRows();
        removed = true;
    }
    // Emitted once after every removal, and not at all when nothing matched.
    if (removed) {
        emit countChanged();
        emit statusesChanged();
    }
}
