#pragma once

#include <QtGlobal>

#include <chrono>

// The clocks of talking to a phone: the request watchdog, the keep-alive ping while a transfer
// runs, the pause before a folder transfer's second attempt, and discovery's. The defaults are the product's;
// tests shorten them.
struct TransportTimings
{
    std::chrono::milliseconds idleLimitWiFi{30'000};
    std::chrono::milliseconds idleLimitTunnel{120'000};
    std::chrono::milliseconds watchdogTick{5'000};
    std::chrono::milliseconds keepAliveInterval{30'000};
    std::chrono::milliseconds retryPause{1'500};
    // Discovery starts over this often, and this long after a failure.
    std::chrono::milliseconds discoveryRefresh{12'000};
    std::chrono::milliseconds discoveryRetry{2'000};
    // How long a discovered phone's address may take to look up, per interface tried.
    std::chrono::milliseconds resolveLimit{5'000};
    // Android devices on a cable are listed this often.
    std::chrono::milliseconds adbPoll{2'000};
    // A floor on progress besides silence (as curl's --speed-time and --speed-limit): while bytes
    // move, at least lowSpeedBytes must move in every stretch of lowSpeedTime, and an answer kept
    // in memory (small by nature: /info, a digest) must be whole within lowSpeedTime of its first
    // byte. A phone that trickles a byte every few seconds never looks silent.
    std::chrono::milliseconds lowSpeedTime{30'000};
    qint64 lowSpeedBytes = 30 * 1024;
};
