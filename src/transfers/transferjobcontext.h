#pragma once

#include "transfers/verifyoutcome.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class TransferManager;
class WiFiTransport;

// What a transfer job works with, given by whoever starts it: the phone's transport, the manager
// that runs it (whose check says whether it may go on), and where its results are told.
struct TransferJobContext
{
    WiFiTransport& transport;
    TransferManager& manager;
    // Tells the outcome of a check of `item`; throws instead when the transfer was stopped (a
    // cancelled transfer reports no check).
    std::function<void(const VerifyOutcome& outcome, const QString& item)> reportCheck;
    // The phone's free space, as it was just asked.
    std::function<void(qint64 free)> phoneFreeSpaceSeen;

    // How far a file-by-file folder pull walks the phone's folders before it calls the tree
    // endless (tests make them small).
    struct FolderWalkLimits
    {
        int maxDepth = 128;
        qsizetype maxEntries = 1'500'000;
    };
    FolderWalkLimits folderWalkLimits;
};
