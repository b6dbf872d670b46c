#pragma once

#include <QCoroTask>
#include <QFileInfo>
#include <QString>

#include <functional>

class WiFiTransport;

// Whether the receiving side has room for a transfer, asked before its bytes move. A margin is
// kept free on either side; a refusal the margin decides says so.
namespace SpaceCheck {

inline constexpr qint64 margin = 64LL * 1024 * 1024;

// `path` itself, or the nearest folder above it that exists (a target not made yet).
QFileInfo nearestExisting(const QString& path);

// Throws when the volume that holds (or will hold) `targetFolder` lacks room for `needed` bytes.
void requireOnComputer(qint64 needed, const QString& itemName, const QString& targetFolder);

// Asks the phone for its free space of this moment (earlier transfers have used some since it was
// connected); `seen` receives the figure. Throws when it lacks room.
QCoro::Task<void> requireOnPhone(WiFiTransport& transport, qint64 needed, QString itemName,
                                 std::function<void(qint64 free)> seen);

} // namespace SpaceCheck
