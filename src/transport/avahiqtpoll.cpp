/*
 * Implements Avahi's poll interface on Qt's event loop. A file descriptor watch becomes a pair of
 * socket notifiers, one for reading and one for writing, and a timeout becomes a single-shot
 * timer. The static table from api() routes each Avahi call to these objects. Each object calls
 * Avahi's callback from its Qt signal, and if Avahi freed it during that callback, it deletes
 * itself once the callback returns.
 */
#include "avahiqtpoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <chrono>
#include <memory>

// Avahi may free a watch or a timeout from inside its own callback. The object then only marks
// itself freed and is deleted once the callback has returned.
struct AvahiWatch
{
    AvahiWatch(int fd, AvahiWatchEvent wanted, AvahiWatchCallback callback, void* userdata)
        : fd(fd)
        , callback(callback)
        , userdata(userdata)
        , reader(new QSocketNotifier(fd, QSocketNotifier::Read))
        , writer(new QSocketNotifier(fd, QSocketNotifier::Write))
    {
        // Both notifiers are owned by the watch, so these connections and their captured pointer
        // end when it is deleted.
        QObject::connect(reader.get(), &QSocketNotifier::activated, [this] { dispatch(AVAHI_WATCH_IN); });
        QObject::connect(writer.get(), &QSocketNotifier::activated, [this] { dispatch(AVAHI_WATCH_OUT); });
        update(wanted);
    }

    void update(AvahiWatchEvent wanted)
    {
        events = wanted;
        // A hang-up or error shows as readable; watching for reading catches them too.
        reader->setEnabled(!freed && (wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)));
        writer->setEnabled(!freed && (wanted & AVAHI_WATCH_OUT));
    }

    void dispatch(AvahiWatchEvent happened)
    {
        if (freed)
            return;
        dispatching = true;
        // The event is set only while the callback runs, so watchGetEvents reports it there and
        // zero at any other time.
        lastEvents = happened;
        callback(this, fd, happened, userdata);
        lastEvents = AvahiWatchEvent(0);
        dispatching = false;
        // A release() inside the callback only marked the watch, so it is deleted here, after the
        // callback no longer uses it.
        if (freed)
            delete this;
    }

    void release()
    {
        freed = true;
        reader->setEnabled(false);
        writer->setEnabled(false);
        // Outside a callback nothing still uses the object, so it is deleted at once.
        if (!dispatching)
            delete this;
    }

    int fd;
    AvahiWatchCallback callback;
    void* userdata;
    AvahiWatchEvent events = AvahiWatchEvent(0);
    AvahiWatchEvent lastEvents = AvahiWatchEvent(0);
    bool dispatching = false;
    bool freed = false;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
};

struct AvahiTimeout
{
    AvahiTimeout(const timeval* when, AvahiTimeoutCallback callback, void* userdata)
        : callback(callback)
        , userdata(userdata)
    {
        timer.setSingleShot(true);
        // A precise timer keeps Qt from coarsening Avahi's deadlines.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { dispatch(); });
        update(when);
    }

    // Avahi gives absolute wall-clock times.
    void update(const timeval* when)
    {
        timer.stop();
        // A null time leaves the timeout disarmed, and a freed one is never re-armed.
        if (!when || freed)
            return;
        timeval now{};
        gettimeofday(&now, nullptr);
        // Example: a deadline at 10 s 500000 µs with now at 10 s 200000 µs gives 0 × 1000 + 300000
        // / 1000 = 300 ms. A past deadline is clamped to 0, so it fires on the next loop turn.
        const qint64 ms = (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
        timer.start(std::chrono::milliseconds(ms > 0 ? ms : 0));
    }

    void dispatch()
    {
        if (freed)
            return;
        dispatching = true;
        callback(this, userdata);
        dispatching = false;
        if (freed)
            delete this;
    }

    void release()
    {
        freed = true;
        timer.stop();
        if (!dispatching)
            delete this;
    }

    AvahiTimeoutCallback callback;
    void* userdata;
    bool dispatching = false;
    bool freed = false;
    QTimer timer;
};

namespace {

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata)
{
    return new AvahiWatch(fd, event, callback, userdata);
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event)
{
    watch->update(event);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
{
    // Nonzero only while this watch's callback is running.
    return watch->lastEvents;
}

void watchFree(AvahiWatch* watch)
{
    watch->release();
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const timeval* when, AvahiTimeoutCallback callback, void* userdata)
{
    return new AvahiTimeout(when, callback, userdata);
}

void timeoutUpdate(AvahiTimeout* timeout, const timeval* when)
{
    timeout->update(when);
}

void timeoutFree(AvahiTimeout* timeout)
{
    timeout->release();
}

} // namespace

const AvahiPoll* AvahiQtPoll::api()
{
    // The fields follow AvahiPoll's order: the table's userdata (null here), the four watch
    // functions, then the three timeout functions.
    static const AvahiPoll poll{nullptr,   watchNew,   watchUpdate,   watchGetEvents,
                                watchFree, timeoutNew, timeoutUpdate, timeoutFree};
    return &poll;
}
