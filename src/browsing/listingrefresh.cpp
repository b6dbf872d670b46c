/*
 * Decides after each transfer whether to list both panes again. Changes accumulate in m_outdated,
 * and while the queue still has work waiting, m_lastRefresh holds refreshes to one per second. The
 * phone is listed first, then the computer on the thread pool.
 */
#include "listingrefresh.h"

#include "browsing/computerbrowser.h"
#include "browsing/phonebrowser.h"
#include "transfers/transferqueue.h"

#include <QPointer>

namespace {

// In milliseconds, as QElapsedTimer::hasExpired takes them.
constexpr qint64 batchRefreshInterval = 1000;

} // namespace

ListingRefresh::ListingRefresh(ComputerBrowser& computer, PhoneBrowser& phone, const TransferQueue& queue,
                               std::function<bool()> phoneConnected)
    : m_computer(computer)
    , m_phone(phone)
    , m_queue(queue)
    , m_phoneConnected(std::move(phoneConnected))
{ }

QCoro::Task<void> ListingRefresh::afterTransfer(bool changedFiles)
{
    // Sticky: a change held back by the limit below is still pending at the next call.
    m_outdated = m_outdated || changedFiles;
    if (!m_outdated)
        co_return;
    // A refresh is skipped only while others wait and less than 1000 ms have passed. An unstarted
    // timer (the first refresh) or an empty queue always lets it through.
    if (m_queue.hasWaiting() && m_lastRefresh.isValid() && !m_lastRefresh.hasExpired(batchRefreshInterval))
        co_return;
    m_outdated = false;
    m_lastRefresh.start();
    // The computer's browser outlives the phone's listing only as long as the window does.
    const QPointer<ComputerBrowser> computer(&m_computer);
    // The phone is relisted only while connected.
    if (m_phoneConnected())
        co_await m_phone.reload();
    if (computer)
        co_await computer->reloadInBackground();
}
