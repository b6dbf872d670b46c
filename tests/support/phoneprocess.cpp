/*
 * Starts the phone binary with --root and --port 0, then reads its standard output line by line
 * until it reports the address it listens on, which fills host and port. Errors at each stage end
 * up in m_error. The child is killed when this object goes, unless it has already ended.
 */
#include "phoneprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

PhoneProcess::~PhoneProcess()
{
    kill();
}

QString PhoneProcess::binaryPath()
{
    return qEnvironmentVariable("ZORVANE_PHONE_BIN");
}

bool PhoneProcess::start(const QStringList& extraArgs, const QString& root)
{
    const QString bin = binaryPath();
    if (bin.isEmpty()) {
        m_error = QStringLiteral("ZORVANE_PHONE_BIN is not set");
        return false;
    }
    m_root = root.isEmpty() ? m_tempRoot.path() : root;
    // Port 0 leaves the choice of port to the child, which is why its own report is read back.
    QStringList args{QStringLiteral("--root"), m_root, QStringLiteral("--port"), QStringLiteral("0")};
    args += extraArgs;
    m_process.setProgram(bin);
    m_process.setArguments(args);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^listening on (.+):(\\d+)$"));
    QDeadlineTimer deadline(10000);
    QByteArray seen;
    // The ten seconds cover all reads together; a process that exits ends the wait early.
    while (!deadline.hasExpired()) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                seen += line.toUtf8() + '\n';
                const auto match = listening.match(line);
                if (match.hasMatch()) {
                    m_host = match.captured(1);
                    m_port = quint16(match.captured(2).toUInt());
                    return true;
                }
            }
        }
        if (m_process.state() != QProcess::Running)
            break;
    }
    // The error repeats every line seen on standard output, then whatever is on standard error.
    m_error = QStringLiteral("zorvane-phone did not start: ") + QString::fromUtf8(seen)
              + QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

// Reading consumes the buffer, so each call returns only what came since the last one.
QByteArray PhoneProcess::standardError()
{
    return m_process.readAllStandardError();
}

int PhoneProcess::terminate()
{
    m_process.terminate();
    // Also -1 when it ended by a crash rather than its own exit.
    if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

void PhoneProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
