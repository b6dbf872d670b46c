#pragma once

#include "transfers/transferjobcontext.h"
#include "transport/requestoptions.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class PartFile;

// One file of the phone to a path of this computer. It stays under a temporary name until its
// digest, made of the bytes as they were written, is known to be the phone's: bytes that fail the
// check never take the place of the user's file.
class FilePullJob
{
public:
    // `remotePath` and `name` come from the phone; `target` is the path on this computer.
    FilePullJob(TransferJobContext context, QString remotePath, QString name, qint64 size, QString target);

    QCoro::Task<void> run(ProgressCallback progress);

private:
    // Puts a pulled file that was held for its check in place, or leaves the user's file as it
    // was and fails (CheckFailedError), saying so. The outcome is reported either way.
    static void settle(TransferJobContext& context, std::unique_ptr<PartFile> held, const VerifyOutcome& outcome,
                       const QString& name);

    TransferJobContext m_context;
    QString m_remotePath;
    QString m_name;
    qint64 m_size;
    QString m_target;
};
