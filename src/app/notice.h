#pragma once

#include <QObject>
#include <QString>

// Something the window tells the user once: where it comes from, how serious it is, its text,
// and what the window may offer to do about it. Shown one at a time, in the order they came.
struct Notice
{
    Q_GADGET
    Q_PROPERTY(Source source MEMBER source CONSTANT)
    Q_PROPERTY(Severity severity MEMBER severity CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(Offer offer MEMBER offer CONSTANT)

public:
    enum class Source { phoneFiles, transfers, connection };
    Q_ENUM(Source)
    enum class Severity { info, warning, error };
    Q_ENUM(Severity)
    // What the window offers beside dismissing it.
    enum class Offer { none, connectPhone };
    Q_ENUM(Offer)

    Source source = Source::phoneFiles;
    Severity severity = Severity::error;
    QString text;
    Offer offer = Offer::none;

    static Notice error(Source source, const QString& text, Offer offer = Offer::none)
    {
        return {source, Severity::error, text, offer};
    }

    friend bool operator==(const Notice&, const Notice&) = default;
};
