#pragma once

#include "jsonstreamreader.h"
#include "remoteentry.h"

#include <QList>
#include <QString>

#include <optional>

// Reads a folder listing (a JSON array of {"name", "isDirectory", "size"}) as it arrives, into
// the folder's entries, without holding the text or a document of it. Other keys are passed over,
// whatever they hold. A listing that is not one, or that holds more entries than maxEntries (or
// more name bytes than maxNameBytes), fails with a text that says so.
class ListingDecoder : private JsonStreamReader::Handler
{
public:
    struct Limits
    {
        qsizetype maxEntries = 1'500'000;
        qsizetype maxNameBytes = 256LL * 1024 * 1024; // all names together
    };

    // `folder`: the listed folder's remote path, which every entry's id begins with.
    ListingDecoder(const QString& folder, Limits limits);
    explicit ListingDecoder(const QString& folder) : ListingDecoder(folder, Limits{}) { }

    // Throws PlatformError with the listing's failure text.
    void feed(QByteArrayView bytes);
    void finish();
    QList<RemoteEntry> takeEntries() { return std::move(m_entries); }

private:
    enum class Field { missing, present, wrongType };

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(QByteArrayView utf8) override;
    void string(QByteArrayView utf8) override;
    void number(QByteArrayView text) override;
    void boolean(bool value) override;
    void null() override;
    // A value at the element's level that is none of the wanted ones' type.
    void otherValue();
    [[noreturn]] void elementNotAnObject();
    [[noreturn]] void failElement(const char* templ, const char* field = nullptr) const;
    [[noreturn]] static void failListing();

    QString m_base;
    Limits m_limits;
    JsonStreamReader m_reader;
    QList<RemoteEntry> m_entries;
    qsizetype m_nameBytes = 0;
    int m_depth = 0;
    bool m_sawTop = false;
    // The element being read (depth 2), counted from 1 for texts.
    qsizetype m_index = 0;
    QByteArray m_key;
    Field m_name = Field::missing;
    Field m_isDirectory = Field::missing;
    Field m_size = Field::missing;
    RemoteEntry m_current;
};
