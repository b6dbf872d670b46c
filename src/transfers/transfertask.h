#pragma once

#include "common/visibletext.h"
#include "common/zorvaneerror.h"
#include "transfers/verifyoutcome.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// One queued transfer as the task panel shows it; the runner moves it from waiting to running to
// success or failed, and observers are told of every status and progress change.
class TransferTask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ idText CONSTANT)
    // The window shows names and texts that may come from the phone with their controls visible.
    Q_PROPERTY(QString name READ shownName CONSTANT)
    Q_PROPERTY(Direction direction READ direction CONSTANT)
    Q_PROPERTY(QString directionText READ directionText CONSTANT)
    Q_PROPERTY(qint64 size READ size NOTIFY sizeChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // For the views: "waiting", "running", "success" or "failed" (QML cannot name lower-case enum
    // values), and whether the task pulls.
    Q_PROPERTY(QString statusName READ statusName NOTIFY statusChanged)
    Q_PROPERTY(bool isPull READ isPull CONSTANT)
    Q_PROPERTY(QString failureMessage READ shownFailureMessage NOTIFY statusChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int skippedHidden READ skippedHidden NOTIFY skippedHiddenChanged)
    Q_PROPERTY(QString note READ note NOTIFY skippedHiddenChanged)
    // What the task is doing before its bytes move ("比较中…"), or nothing.
    Q_PROPERTY(QString stage READ stage NOTIFY stageChanged)
    // The result told after a success (a sync's counts), or nothing.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    // The button a failed row offers ("继续", "完整推送", "完整拉取"), or nothing.
    Q_PROPERTY(QString followUpTitle READ followUpTitle NOTIFY followUpChanged)

public:
    enum class Direction { push, pull };
    Q_ENUM(Direction)
    enum class Status { waiting, running, success, failed };
    Q_ENUM(Status)

    // What a failed folder transfer can do next from its row.
    enum class FollowUp { none, resume, fullTransfer };

    // The two folders of a folder transfer, kept so that a failed one can be taken up again.
    struct FolderPair
    {
        bool toPhone = true;
        QString localRoot;  // the folder on this computer
        QString remoteRoot; // the same folder in the phone's file cabin
        bool removeExtras = false;
        QString phoneId; // the phone it was for, and its name
        QString phoneName;
    };

    TransferTask(const QString& name, Direction direction, qint64 size, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QString idText() const { return m_id.toString(QUuid::WithoutBraces); }
    QString name() const { return m_name; }
    QString shownName() const { return visibleText(m_name); }
    Direction direction() const { return m_direction; }
    QString directionText() const;
    qint64 size() const { return m_size; }
    Status status() const { return m_status; }
    QString statusName() const;
    bool isPull() const { return m_direction == Direction::pull; }
    QString failureMessage() const { return m_failureMessage; }
    // Why a failed task failed, for callers that act on it (the command line's exit status).
    ErrorKind failureKind() const { return m_failureKind; }
    // The SHA-256 check of what the task moved, once it was made (or found impossible).
    const std::optional<VerifyOutcome>& check() const { return m_check; }
    QString shownFailureMessage() const { return visibleText(m_failureMessage); }
    double progress() const { return m_progress; }
    // Hidden items inside a pushed folder are left out, as the window's list leaves them out.
    int skippedHidden() const { return m_skippedHidden; }
    // What the row says besides name and progress: "已跳过 N 个隐藏项", or nothing.
    QString note() const;
    bool isFinished() const { return m_status == Status::success || m_status == Status::failed; }
    // A sync sends only what differs; its row names the direction as a sync.
    bool isSync() const { return m_isSync; }
    QString stage() const { return m_stage; }
    QString summary() const { return m_summary; }
    // Nothing was sent: an item of its name was there and the user chose to skip it.
    bool skippedAsExisting() const { return m_skippedAsExisting; }
    FollowUp followUp() const { return m_followUp; }
    QString followUpTitle() const;
    const std::optional<FolderPair>& folderPair() const { return m_folderPair; }

    void setRunning();
    void setSuccess();
    void setFailed(const QString& message, ErrorKind kind = ErrorKind::other);
    void setCheck(const VerifyOutcome& outcome) { m_check = outcome; }
    void setProgress(double progress);
    // For a size known only after the task was shown (a folder still being walked).
    void setSize(qint64 size);
    void setSkippedHidden(int count);
    void markAsSync() { m_isSync = true; }
    void setStage(const QString& stage);
    void setSummary(const QString& summary);
    void markSkippedAsExisting(const QString& summary)
    {
        m_skippedAsExisting = true;
        setSummary(summary);
    }
    void setFollowUp(FollowUp followUp);
    void setFolderPair(const FolderPair& pair) { m_folderPair = pair; }

signals:
    void sizeChanged();
    void statusChanged();
    void progressChanged();
    void skippedHiddenChanged();
    void stageChanged();
    void summaryChanged();
    void followUpChanged();

private:
    void setStatus(Status status, const QString& message = {});

    QUuid m_id = QUuid::createUuid();
    QString m_name;
    Direction m_direction;
    qint64 m_size;
    Status m_status = Status::waiting;
    QString m_failureMessage;
    ErrorKind m_failureKind = ErrorKind::other;
    std::optional<VerifyOutcome> m_check;
    double m_progress = 0.0;
    int m_skippedHidden = 0;
    bool m_isSync = false;
    bool m_skippedAsExisting = false;
    QString m_stage;
    QString m_summary;
    FollowUp m_followUp = FollowUp::none;
    std::optional<FolderPair> m_folderPair;
};
