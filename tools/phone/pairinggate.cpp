/*
 * Records which client ids have sent the pairing code and locks everyone out for a while after too
 * many wrong codes in a row.
 */
#include "pairinggate.h"

namespace phone {

PairingGate::PairingGate(QString code) : m_code(std::move(code))
{ }

bool PairingGate::admits(const QByteArray& clientId) const
{
    // With no code required everyone is admitted; otherwise an empty id is never admitted.
    return !isRequired() || (!clientId.isEmpty() && m_paired.contains(clientId));
}

PairingGate::Outcome PairingGate::pair(const QByteArray& clientId, const QString& code)
{
    if (!isRequired())
        return Outcome::accepted;
    // At the limit, attempts are refused until the lockout expires; after that the count restarts
    // and this attempt is checked.
    if (m_wrongInARow >= maxWrongAttempts) {
        if (!m_lockedUntil.hasExpired())
            return Outcome::lockedOut;
        m_wrongInARow = 0;
    }
    if (code != m_code) {
        // The lockout starts on the very attempt that reaches the limit.
        if (++m_wrongInARow >= maxWrongAttempts)
            m_lockedUntil.setRemainingTime(lockoutMs);
        return Outcome::wrongCode;
    }
    m_wrongInARow = 0;
    // A client without an identity is accepted but cannot be recognised later.
    if (!clientId.isEmpty())
        m_paired.insert(clientId);
    return Outcome::accepted;
}

} // namespace phone
