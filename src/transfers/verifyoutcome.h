#pragma once

#include <QString>

// The result of comparing a transfer's digests on both sides.
struct VerifyOutcome
{
    enum class Kind { passed, skipped, nothingToCheck, mismatch, requestFailed, localUnreadable };

    Kind kind = Kind::skipped;
    QString detail; // mismatch: what differs; requestFailed: the error text

    static VerifyOutcome passed() { return {Kind::passed, {}}; }
    static VerifyOutcome skipped() { return {Kind::skipped, {}}; }
    // A folder without a single file: no digest to compare on either side.
    static VerifyOutcome nothingToCheck() { return {Kind::nothingToCheck, {}}; }
    static VerifyOutcome mismatch(const QString& detail) { return {Kind::mismatch, detail}; }
    static VerifyOutcome requestFailed(const QString& error) { return {Kind::requestFailed, error}; }
    // This computer's own copy could not be read back (deleted or unreadable): no fault of the phone.
    static VerifyOutcome localUnreadable() { return {Kind::localUnreadable, {}}; }

    // The check found a difference or could not be made (a skipped check is not a failure).
    bool failed() const
    {
        return kind == Kind::mismatch || kind == Kind::requestFailed || kind == Kind::localUnreadable;
    }

    // The report line for `item` (a file or folder name), without the "[VERIFY] " prefix.
    QString reportLine(const QString& item) const;

    friend bool operator==(const VerifyOutcome&, const VerifyOutcome&) = default;
};
