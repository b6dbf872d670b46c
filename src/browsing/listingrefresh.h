#pragma once

#include <QCoroTask>
#include <QElapsedTimer>

#include <functional>

class ComputerBrowser;
class PhoneBrowser;
class TransferQueue;

// Lists both sides again once transfers have changed them. While more transfers wait behind, at
// most once a second: a batch of hundreds of small pushes must not relist a large folder after
// every one of them.
class ListingRefresh
{
public:
    ListingRefresh(ComputerBrowser& computer, PhoneBrowser& phone, const TransferQueue& queue,
                   std::function<bool()> phoneConnected);

    // After each transfer; `changedFiles` when it may have changed files on either side.
    QCoro::Task<void> afterTransfer(bool changedFiles);

private:
    ComputerBrowser& m_computer;
    PhoneBrowser& m_phone;
    const TransferQueue& m_queue;
    std::function<bool()> m_phoneConnected;
    bool m_outdated = false;
    QElapsedTimer m_lastRefresh;
};
