/*
 * Keeps a transfer row's state and tells the views of each change. Every setter compares against
 * the stored value first and emits its signal only when the value differs, so repeated reports of
 * the same stage, summary or progress emit nothing. The texts shown come from the localized tables
 * and are chosen by direction, the sync flag and the follow-up.
 */
#include "transfertask.h"

#include "common/languagemanager.h"
#include "common/texttemplate.h"

TransferTask::TransferTask(const QString& name, Direction direction, qint64 size, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_direction(direction)
    , m_size(size)
{ }

QString TransferTask::directionText() const
{
    // A sync row says which side it syncs to; any other row says push or pull.
    if (m_isSync)
        return m_direction == Direction::push ? localized("同步到手机") : localized("同步到电脑");
    return m_direction == Direction::push ? localized("推送") : localized("拉取");
}

QString TransferTask::followUpTitle() const
{
    switch (m_followUp) {
    case FollowUp::none:
        return {};
    case FollowUp::resume:
        return localized("继续");
    case FollowUp::fullTransfer:
        return m_direction == Direction::push ? localized("完整推送") : localized("完整拉取");
    }
    // Reached only for a value outside the enum, which gets no title.
    return {};
}

void TransferTask::setStage(const QString& stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    emit stageChanged();
}

void TransferTask::setSummary(const QString& summary)
{
    if (m_summary == summary)
        return;
    m_summary = summary;
    emit summaryChanged();
}

void TransferTask::setFollowUp(FollowUp followUp)
{
    if (m_followUp == followUp)
        return;
    m_followUp = followUp;
    emit followUpChanged();
}

void TransferTask::setRunning()
{
    setStatus(Status::running);
}

void TransferTask::setSuccess()
{
    setStatus(Status::success);
}

void TransferTask::setFailed(const QString& message, ErrorKind kind)
{
    // The kind is stored before setStatus emits, so a statusChanged handler reads the new kind; a
    // repeated failure with the same message emits nothing, though its kind still replaces the old
    // one.
    m_failureKind = kind;
    setStatus(Status::failed, message);
}

void TransferTask::setStatus(Status status, const QString& message)
{
    // Status and message are compared together, so failing again with a new message emits again,
    // and moving to any other status clears the message.
    if (m_status == status && m_failureMessage == message)
        return;
    m_status = status;
    m_failureMessage = message;
    emit statusChanged();
}

void TransferTask::setProgress(double progress)
{
    // Adding 1.0 to both keeps qFuzzyCompare usable at zero, where a tiny value would never count
    // as equal to 0.0; with the shift, 0.0 and 1e-15 count as the same.
    if (qFuzzyCompare(m_progress + 1.0, progress + 1.0))
        return;
    m_progress = progress;
    emit progressChanged();
}

void TransferTask::setSize(qint64 size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit sizeChanged();
}

void TransferTask::setSkippedHidden(int count)
{
    if (m_skippedHidden == count)
        return;
    m_skippedHidden = count;
    emit skippedHiddenChanged();
}

QString TransferTask::note() const
{
    // A count of zero or below shows no note; a count of 3 gives the text with 3.
    if (m_skippedHidden < 1)
        return {};
    return localizedFormat("已跳过 %@ 个隐藏项", {QString::number(m_skippedHidden)});
}

QString TransferTask::statusName() const
{
    switch (m_status) {
    case Status::waiting:
        return QStringLiteral("waiting");
    case Status::running:
        return QStringLiteral("running");
    case Status::success:
        return QStringLiteral("success");
    case Status::failed:
        return QStringLiteral("failed");
    }
    return {};
}
