/*
 * Turns the JsonStreamReader's events into RemoteEntry values. Nesting is tracked in m_depth: 0 is
 * outside the top array, 1 is inside it, 2 is inside an element's object, and deeper levels are
 * inside values that are passed over. Each element's wanted fields are marked missing, present or
 * of the wrong type as their values arrive. They are checked when the element's object closes,
 * where the entry gets its id and is appended. Every failure, the reader's included, is thrown as
 * PlatformError with a text for the user.
 */
#include "listingdecoder.h"

#include "common/texttemplate.h"
#include "common/zorvaneerror.h"

namespace {

// Names longer than any file system allows are no names; a listing that holds one is broken.
constexpr qsizetype maxNameLength = 4096;

JsonStreamReader::Limits readerLimits()
{
    JsonStreamReader::Limits limits;
    // Keys this client does not read may hold large values (a thumbnail, say): passed over, but
    // read through.
    limits.maxString = 16 << 20;
    return limits;
}

} // namespace

// A trailing slash is dropped so that ids get exactly one; "/" becomes an empty base, so an entry
// "a" below it gets the id "/a".
ListingDecoder::ListingDecoder(const QString& folder, Limits limits)
    : m_base(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder)
    , m_limits(limits)
    , m_reader(*this, readerLimits())
{ }

void ListingDecoder::feed(QByteArrayView bytes)
{
    // Any reader error, bad syntax or a string past 16 MiB alike, becomes the one listing-level
    // failure text.
    try {
        m_reader.feed(bytes);
    } catch (const JsonStreamReader::Error&) {
        failListing();
    }
}

void ListingDecoder::finish()
{
    try {
        m_reader.finish();
    } catch (const JsonStreamReader::Error&) {
        failListing();
    }
}

void ListingDecoder::failListing()
{
    throw PlatformError(localizedFormat("目录列表无法解读：不是有效的 JSON 数组", {}));
}

void ListingDecoder::failElement(const char* templ, const char* field) const
{
    if (field)
        throw PlatformError(localizedFormat(templ, {m_index, QString::fromLatin1(field)}));
    throw PlatformError(localizedFormat(templ, {m_index}));
}

void ListingDecoder::elementNotAnObject()
{
    // The element is counted here because no object began for it, so beginObject never counted it;
    // texts thus number elements from 1.
    ++m_index;
    failElement("目录列表无法解读：第 %ld 项不是对象");
}

void ListingDecoder::beginArray()
{
    if (m_depth == 0)
        m_sawTop = true;
    else if (m_depth == 1)
        elementNotAnObject();
    else if (m_depth == 2)
        otherValue();
    ++m_depth;
}

void ListingDecoder::endArray()
{
    --m_depth;
}

void ListingDecoder::beginObject()
{
    // The top value must be an array; an object there fails the whole listing.
    if (m_depth == 0)
        failListing();
    // An object directly in the array starts a new element with every field reset to missing. An
    // object at depth 2 is a key's value, which marks that key wrong type if it is a wanted one.
    if (m_depth == 1) {
        ++m_index;
        m_name = m_isDirectory = m_size = Field::missing;
        m_current = RemoteEntry{};
    } else if (m_depth == 2) {
        otherValue();
    }
    ++m_depth;
}

void ListingDecoder::endObject()
{
    --m_depth;
    // Only the close of an element's own object, which brings the depth back to 1, completes an
    // entry; closes of objects nested inside it return here.
    if (m_depth != 1)
        return;
    if (m_name != Field::present)
        failElement("目录列表无法解读：第 %ld 项的字段“%@”缺失或不是文本", "name");
    if (m_isDirectory != Field::present)
        failElement("目录列表无法解读：第 %ld 项的字段“%@”缺失或不是真假值", "isDirectory");
    if (m_size != Field::present)
        failElement("目录列表无法解读：第 %ld 项的字段“%@”缺失或不是整数", "size");
    // The check comes before appending, so with maxEntries 2 the third complete element fails.
    if (m_entries.size() >= m_limits.maxEntries)
        throw PlatformError(localizedFormat("文件夹「%@」的条目超过 %ld 个，超出了本程序能处理的数量",
                                            {m_base.isEmpty() ? QStringLiteral("/") : m_base, m_limits.maxEntries}));
    // For example, base "/Music" with name "Live" gives "/Music/Live/" for a folder and
    // "/Music/Live" for a file.
    m_current.id =
        m_base + QLatin1Char('/') + m_current.name + (m_current.isDirectory ? QStringLiteral("/") : QString());
    m_entries.append(std::move(m_current));
    m_current = RemoteEntry{};
}

void ListingDecoder::key(QByteArrayView utf8)
{
    // Keys of deeper objects are ignored, so m_key keeps the element's key while its nested value
    // is read and passed over.
    if (m_depth == 2)
        m_key = utf8.toByteArray();
}

void ListingDecoder::otherValue()
{
    // A later value for the same key overrides an earlier one: "size": 3 followed by "size": "3"
    // leaves size as wrong type.
    if (m_key == "name")
        m_name = Field::wrongType;
    else if (m_key == "isDirectory")
        m_isDirectory = Field::wrongType;
    else if (m_key == "size")
        m_size = Field::wrongType;
}

void ListingDecoder::string(QByteArrayView utf8)
{
    // A bare string as the top value fails the listing; one directly in the array is an element
    // that is not an object.
    if (m_depth == 0)
        failListing();
    if (m_depth == 1)
        elementNotAnObject();
    if (m_depth != 2)
        return;
    if (m_key != "name") {
        otherValue();
        return;
    }
    if (utf8.size() > maxNameLength)
        failElement("目录列表无法解读：第 %ld 项的字段“%@”过长", "name");
    // The count runs across all elements, so many short names together can still pass
    // maxNameBytes.
    m_nameBytes += utf8.size();
    if (m_nameBytes > m_limits.maxNameBytes)
        throw PlatformError(localizedFormat("文件夹「%@」的列表过大，超出了本程序能处理的数量",
                                            {m_base.isEmpty() ? QStringLiteral("/") : m_base}));
    m_current.name = QString::fromUtf8(utf8);
    m_name = Field::present;
}

void ListingDecoder::number(QByteArrayView text)
{
    if (m_depth == 0)
        failListing();
    if (m_depth == 1)
        elementNotAnObject();
    if (m_depth != 2)
        return;
    if (m_key != "size") {
        otherValue();
        return;
    }
    const std::optional<qint64> size = JsonStreamReader::integerOf(text);
    // A fraction such as 1.5, or a whole number too large to be exact, marks size as wrong type
    // rather than failing here; endObject reports it once the element closes.
    if (!size) {
        m_size = Field::wrongType;
        return;
    }
    m_current.size = *size;
    m_size = Field::present;
}

void ListingDecoder::boolean(bool value)
{
    if (m_depth == 0)
        failListing();
    if (m_depth == 1)
        elementNotAnObject();
    if (m_depth != 2)
        return;
    if (m_key != "isDirectory") {
        otherValue();
        return;
    }
    m_current.isDirectory = value;
    m_isDirectory = Field::present;
}

void ListingDecoder::null()
{
    if (m_depth == 0)
        failListing();
    if (m_depth == 1)
        elementNotAnObject();
    if (m_depth == 2)
        otherValue();
}
