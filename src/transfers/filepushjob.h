#pragma once

#include "transfers/transferjobcontext.h"
#include "transport/requestoptions.h"

#include <QCoroTask>
#include <QString>

// One file of this computer to a path on the phone: room asked for first, then the upload, then
// the phone's digest compared with the one made of the bytes as they went out.
class FilePushJob
{
public:
    FilePushJob(TransferJobContext context, QString localPath, QString target, qint64 size, QString name);

    QCoro::Task<void> run(ProgressCallback progress);

private:
    TransferJobContext m_context;
    QString m_localPath;
    QString m_target;
    qint64 m_size;
    QString m_name;
};
