/*
 * Covers the transport's setup of its discovery timers, its connection label, single HTTP requests
 * and the cancelling of transfer requests. performRequest() builds a plan from the endpoint, the
 * timings and the options, runs one HttpExchange and waits for it to finish. Cancellable exchanges
 * are listed in m_cancellable while they run. cancelTransferRequests() raises m_cancelSerial and
 * cancels each listed exchange.
 */
#include "wifitransport.h"

#include "clientidentity.h"
#include "servicebrowser.h"
#include "transporterror.h"

#include "common/languagemanager.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <memory>

WiFiTransport::WiFiTransport(TransportTimings timings, QObject* parent) : QObject(parent), m_timings(timings)
{
    m_refreshTimer.setSingleShot(true);
    // Both single-shot timers lead to the same restart of browsing.
    QObject::connect(&m_refreshTimer, &QTimer::timeout, this, &WiFiTransport::restartBrowsing);
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, &WiFiTransport::restartBrowsing);
}

WiFiTransport::~WiFiTransport() = default;

QString WiFiTransport::connectionLabel() const
{
    return m_connectionKind == ConnectionKind::wifi ? QStringLiteral("WiFi") : localized("数据线");
}

QCoro::Task<HttpResponse> WiFiTransport::performRequest(QString method, QString apiPath,
                                                        std::optional<QString> remotePath, RequestOptions options)
{
    if (!m_endpoint)
        throw TransportError::deviceNotConnected();
    const QString target = QueryEncoding::requestTarget(apiPath, remotePath, options.query);

    // The pinned interface and the cancel serial are copied before the await, because either may
    // change while the address is being found.
    const std::optional<QString> pinned = m_pinnedInterface;
    const quint64 cancelSerial = m_cancelSerial;
    HttpRequestPlan plan;
    plan.endpoint = co_await requestTarget();
    // A changed serial means cancelTransferRequests() ran while this request was still finding its
    // address, before it could be listed.
    if (options.cancellable && cancelSerial != m_cancelSerial)
        throw CancelledError();
    // The options are moved into the plan below, so the two flags are read first.
    const bool cancellable = options.cancellable;
    const bool slowToAnswer = options.slowToAnswer;
    plan.pinnedInterface = pinned;
    plan.head = HttpExchange::requestHead(method, target, ClientIdentity::id(),
                                          QueryEncoding::encode(ClientIdentity::computerName()), options.bodyLength);
    plan.options = std::move(options);
    plan.overCable = m_connectionKind == ConnectionKind::adbTunnel;
    // With the default timings, a cable tunnel allows 120 s of silence and Wi-Fi allows 30 s.
    plan.idleLimit = plan.overCable ? m_timings.idleLimitTunnel : m_timings.idleLimitWiFi;
    const std::chrono::milliseconds idleLimit = plan.idleLimit;
    plan.watchdogTick = m_timings.watchdogTick;
    plan.lowSpeedTime = m_timings.lowSpeedTime;
    plan.lowSpeedBytes = m_timings.lowSpeedBytes;
    plan.activity = m_requestActivity;

    // deleteLater, because the coroutine resumes from inside the exchange's finished signal.
    const std::unique_ptr<HttpExchange, void (*)(HttpExchange*)> exchange(new HttpExchange(std::move(plan)),
                                                                          [](HttpExchange* e) { e->deleteLater(); });
    // The QPointer turns null once the exchange is destroyed, which both the list and the ping
    // lambda rely on.
    const QPointer<HttpExchange> tracked(exchange.get());
    if (cancellable) {
        // Entries whose exchanges are gone are pruned so the list does not grow.
        m_cancellable.removeIf([](const QPointer<HttpExchange>& e) { return e.isNull(); });
        m_cancellable.append(tracked);
    }
    exchange->start();
    // A phone hashing a library of a million photos may be silent for minutes before its answer
    // starts: pings show that it is still there (their answers count as signs of life).
    QTimer stillThere;
    if (slowToAnswer) {
        // Pings come every third of the idle limit, so 30000 ms gives 10000 ms. The 1 ms floor
        // keeps a very short test limit from producing a zero interval.
        stillThere.setInterval(std::max<std::chrono::milliseconds>(idleLimit / 3, std::chrono::milliseconds(1)));
        const QPointer<WiFiTransport> self(this);
        // Pings stop once the answer has begun, and are skipped if the transport or the exchange
        // is gone.
        QObject::connect(&stillThere, &QTimer::timeout, this, [self, tracked] {
            if (self && tracked && !tracked->answerStarted())
                self->pingIgnoringOutcome();
        });
        stillThere.start();
    }
    co_await qCoro(exchange.get(), &HttpExchange::finished);
    stillThere.stop();
    if (cancellable)
        m_cancellable.removeAll(tracked);
    co_return exchange->takeResult();
}

void WiFiTransport::cancelTransferRequests()
{
    // Raising the serial also reaches requests not yet listed, which compare it after their
    // address is found.
    ++m_cancelSerial;
    // cancel() only records the outcome; each request's own coroutine takes it off the list.
    for (const QPointer<HttpExchange>& exchange : std::as_const(m_cancellable)) {
        if (exchange)
            exchange->cancel();
    }
}
