#include "digesttreedecoder.h"

#include "common/texttemplate.h"
#include "common/zorvaneerror.h"

namespace {

// No file system takes a longer path; a tree that names one is not a tree of files.
constexpr qsizetype maxPathLength = 65536;

JsonStreamReader::Limits readerLimits()
{
    JsonStreamReader::Limits limits;
    limits.maxString = 16 << 20; // other keys may hold large values: read through
    return limits;
}

} // namespace

DigestTreeDecoder::DigestTreeDecoder(Limits limits) : m_limits(limits), m_reader(*this, readerLimits())
{ }

void DigestTreeDecoder::feed(QByteArrayView bytes)
{
    if (m_syntaxBroken)
        return;
    try {
        m_reader.feed(bytes);
    } catch (const JsonStreamReader::Error&) {
        // Not JSON: no tree, as an answer of another shape gives none.
        m_syntaxBroken = true;
    }
}

void DigestTreeDecoder::finish()
{
    if (m_syntaxBroken)
        return;
    try {
        m_reader.finish();
    } catch (const JsonStreamReader::Error&) {
        m_syntaxBroken = true;
    }
}

std::optional<DigestTree> DigestTreeDecoder::result()
{
    if (m_syntaxBroken || m_shapeBroken || !m_sawFiles)
        return std::nullopt;
    return std::move(m_tree);
}

void DigestTreeDecoder::beginObject()
{
    if (m_depth == 1 && m_topKey == "files")
        notATree(); // "files" must be an array
    if (m_depth == 2 && m_inFiles) {
        m_path.reset();
        m_digest.reset();
        m_key.clear();
    }
    if (m_depth == 3 && m_inFiles)
        lacks();
    ++m_depth;
}

void DigestTreeDecoder::lacks()
{
    // A path or digest that is no text makes the element lack it (a later equal key counts).
    if (m_key == "path")
        m_path.reset();
    else if (m_key == "sha256")
        m_digest.reset();
}

void DigestTreeDecoder::endObject()
{
    --m_depth;
    if (m_depth != 2 || !m_inFiles)
        return;
    // Elements without a text path and digest are passed over.
    if (!m_path || !m_digest)
        return;
    if (++m_files > m_limits.maxFiles)
        throw PlatformError(
            localizedFormat("手机列出的文件超过 %ld 个，超出了本程序能校验的数量", {m_limits.maxFiles}));
    m_pathBytes += m_path->size();
    if (m_pathBytes > m_limits.maxPathBytes)
        throw PlatformError(localizedFormat("手机的目录哈希过大，超出了本程序能校验的数量", {}));
    m_tree.add(QByteArrayView(*m_path), QByteArrayView(*m_digest));
}

void DigestTreeDecoder::beginArray()
{
    if (m_depth == 0)
        notATree();
    if (m_depth == 1 && m_topKey == "files") {
        // A later "files" replaces an earlier one, as the last of two equal keys counts.
        m_tree = DigestTree();
        m_pathBytes = 0;
        m_files = 0;
        m_sawFiles = true;
        m_inFiles = true;
    }
    if (m_depth == 2 && m_inFiles)
        notATree(); // every element must be an object
    if (m_depth == 3 && m_inFiles)
        lacks();
    ++m_depth;
}

void DigestTreeDecoder::endArray()
{
    --m_depth;
    if (m_depth == 1)
        m_inFiles = false;
}

void DigestTreeDecoder::key(QByteArrayView utf8)
{
    if (m_depth == 1)
        m_topKey = utf8.toByteArray();
    else if (m_depth == 3 && m_inFiles)
        m_key = utf8.toByteArray();
}

void DigestTreeDecoder::scalarValue()
{
    if (m_depth == 0)
        notATree();
    else if (m_depth == 1 && m_topKey == "files")
        notATree();
    else if (m_depth == 2 && m_inFiles)
        notATree();
}

void DigestTreeDecoder::string(QByteArrayView utf8)
{
    scalarValue();
    if (m_depth != 3 || !m_inFiles)
        return;
    if (m_key == "path") {
        if (utf8.size() > maxPathLength)
            notATree();
        m_path = utf8.toByteArray();
    } else if (m_key == "sha256") {
        m_digest = utf8.toByteArray();
    }
}

void DigestTreeDecoder::number(QByteArrayView)
{
    scalarValue();
    if (m_depth == 3 && m_inFiles)
        lacks();
}

void DigestTreeDecoder::boolean(bool)
{
    number({});
}

void DigestTreeDecoder::null()
{
    number({});
}
