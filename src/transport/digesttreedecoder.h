#pragma once

#include "jsonstreamreader.h"

#include "common/digesttree.h"

#include <optional>

// Reads the phone's digest tree ({"files": [{"path", "sha256"}, ...]}) as it arrives, without
// holding the text or a document of it. An answer of another shape (or not JSON at all) is no
// tree: the phone offers no usable digests. A tree of more than maxFiles files (or more path
// bytes than maxPathBytes) fails with a text that says so.
class DigestTreeDecoder : private JsonStreamReader::Handler
{
public:
    struct Limits
    {
        qsizetype maxFiles = 1'500'000;
        qsizetype maxPathBytes = 512LL * 1024 * 1024; // all paths together
    };

    explicit DigestTreeDecoder(Limits limits);
    DigestTreeDecoder() : DigestTreeDecoder(Limits{}) { }

    // Throws PlatformError past a limit; a shape that is not a tree only makes result() empty.
    void feed(QByteArrayView bytes);
    void finish();
    // The tree, or nothing when the answer was not one.
    std::optional<DigestTree> result();

private:
    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(QByteArrayView utf8) override;
    void string(QByteArrayView utf8) override;
    void number(QByteArrayView text) override;
    void boolean(bool value) override;
    void null() override;
    // Anything at a place where the tree's shape wants something else.
    void notATree() { m_shapeBroken = true; }
    void scalarValue();
    void lacks();

    Limits m_limits;
    JsonStreamReader m_reader;
    DigestTree m_tree;
    qsizetype m_pathBytes = 0;
    qsizetype m_files = 0;
    bool m_shapeBroken = false;
    bool m_syntaxBroken = false;
    bool m_sawFiles = false;
    int m_depth = 0;
    bool m_inFiles = false; // inside the "files" array (depth 2)
    QByteArray m_topKey;    // the key at the top object's level
    QByteArray m_key;       // the key inside a file's object
    std::optional<QByteArray> m_path;
    std::optional<QByteArray> m_digest;
};
