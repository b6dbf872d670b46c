#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// What kind of failure ended an operation: what callers decide by (the command line's exit status,
// whether to try again), never by the text.
enum class ErrorKind {
    other,
    cancelled,       // the user stopped it
    localDisk,       // this computer's disk: a file in the way, no space, no permission
    notConnected,    // no phone, or not the one the operation was for
    pairingRequired, // the phone demands its pairing code
    checkFailed,     // moved, but not confirmed the same on both sides: the result was not kept
};

// Base of every failure the engine throws. description() is the user-facing (Chinese) text; the
// view model shows it and never lets an exception reach the views.
class ZorvaneError : public std::exception
{
public:
    virtual QString description() const = 0;
    virtual ErrorKind failureKind() const { return ErrorKind::other; }
    const char* what() const noexcept override;

private:
    mutable QByteArray m_whatCache;
};

// An error of the platform (network, file system, data decoding) that keeps its own text.
class PlatformError : public ZorvaneError
{
public:
    explicit PlatformError(QString text) : m_text(std::move(text)) { }
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// A failure of this computer's own disk (a file in the way, no space, no permission): trying the
// network again cannot mend it.
class LocalDiskError : public PlatformError
{
public:
    using PlatformError::PlatformError;
    ErrorKind failureKind() const override { return ErrorKind::localDisk; }
};

// What arrived could not be confirmed the same as its source, and was therefore not kept.
class CheckFailedError : public PlatformError
{
public:
    using PlatformError::PlatformError;
    ErrorKind failureKind() const override { return ErrorKind::checkFailed; }
};

// A file of this computer changed while it was being sent (it grew, shrank or was written to):
// what went out is neither its old nor its new content.
class LocalFileChangedError : public LocalDiskError
{
public:
    explicit LocalFileChangedError(const QString& path);
};

// The user stopped the transfer: not a fault of the phone, the network or the disk, and never
// tried again.
class CancelledError : public ZorvaneError
{
public:
    QString description() const override;
    ErrorKind failureKind() const override { return ErrorKind::cancelled; }
};

// The description of any exception, for turning it into a published error text.
QString errorDescription(const std::exception& error);
// The kind of any exception; a file-system failure of the standard library is this computer's disk.
ErrorKind errorKind(const std::exception& error);
