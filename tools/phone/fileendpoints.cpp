/*
 * Serves the file endpoints of the cabin: list, mkdir, rename, copy, delete, upload and download,
 * and, when switched on, folder transfer as tar and SHA-256 digests. handle first turns the "path"
 * query into a resolved place inside the CabinRoot, or into a refusal, and then picks the endpoint
 * by name. Each endpoint answers in one of three ways: at once with Dispatch::now, later with
 * Dispatch::deferred for work run on the QtConcurrent pool, or with Dispatch::takeBody, which
 * streams the request body into a RequestSink. A Fault from the plan changes what list,
 * downloadFolder, hash and hashTree send back.
 */
#include "fileendpoints.h"

#include "requestsink.h"
#include "common/filedigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace phone {

namespace {

// Reply texts used by several endpoints, so that the same condition always gets the same words.
const QString notFoundText = QStringLiteral("文件不存在");
const QString rootRefusedText = QStringLiteral("不允许操作文件舱根");
const QString existsText = QStringLiteral("同名文件已存在");

// Our own in-progress files (uploads being received) are never shown or served.
bool isInternalName(const QString& name)
{
    // Checked on the last component of a requested or target path, and on every child that is
    // listed or copied. Such names answer 404 and never appear in a listing.
    return name.startsWith(QLatin1String(".zorvane-"));
}

// An entry is there if the name is taken, even by a link that leads nowhere.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so it is false for a dangling link; isSymLink() catches that case,
    // so mkdir, rename and copy answer 409 instead of writing over the link.
    return info.exists() || info.isSymLink();
}

QString parentOf(const QString& path)
{
    // Works whether or not the entry exists: "/cabin/a/b" gives "/cabin/a".
    return QFileInfo(path).absolutePath();
}

QString systemErrorText()
{
    // Reads errno, so it must be called right after the failing call, before anything else can
    // change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// `text` as a JSON string, quotes included.
QByteArray jsonString(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, c);
        else if (byte < 0x20)
            out += "\\u00" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

// A digest that cannot match: the first hex digit changed.
QString corrupted(QString digest)
{
    // "a3f…" becomes "03f…" and "0ab…" becomes "1ab…". An empty digest stays empty.
    if (!digest.isEmpty())
        digest[0] = digest[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return digest;
}

// True when `path` is `folder` or lies below it, every link on both followed.
bool isSameOrInside(const QString& path, const QString& folder)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a missing path, so anything that does not exist yet counts as
    // not inside. A source that is a file is not a folder, so nothing can lie inside it and the
    // answer is false.
    if (real.isEmpty() || realFolder.isEmpty() || !QFileInfo(realFolder).isDir())
        return false;
    return real == realFolder || real.startsWith(realFolder + QLatin1Char('/'));
}

// Copies a file with QFile::copy, or a folder recursively. It stops at the first error, puts its
// text in `error`, and leaves clean-up to the caller.
bool copyTree(const QString& from, const QString& to, QString* error)
{
    const QFileInfo source(from);
    if (source.isDir()) {
        // Listed before the copy exists, so the copy can never be part of what it copies.
        const QFileInfoList children =
            QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // mkdir fails if `to` already exists, so the copy never merges into an existing folder.
        if (!QDir().mkdir(to)) {
            *error = QStringLiteral("无法创建 ") + to;
            return false;
        }
        for (const QFileInfo& child : children) {
            // Links inside a copied tree are left behind: a copy must not pull in what lies
            // outside the cabin, and a relative link would point elsewhere from the new place.
            if (child.isSymLink() || isInternalName(child.fileName()) || !(child.isDir() || child.isFile()))
                continue;
            if (!copyTree(child.filePath(), to + QLatin1Char('/') + child.fileName(), error))
                return false;
        }
        return true;
    }
    QFile file(from);
    if (!file.copy(to)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

FileEndpoints::FileEndpoints(const CabinRoot& root, Switches switches) : m_root(root), m_switches(switches)
{ }

std::optional<QByteArray> FileEndpoints::methodFor(const QString& endpoint) const
{
    // Endpoints that are always on, each with the only method it accepts.
    static const QMap<QString, QByteArray> always = {
        {QStringLiteral("/list"), "GET"},     {QStringLiteral("/mkdir"), "POST"},  {QStringLiteral("/rename"), "POST"},
        {QStringLiteral("/copy"), "POST"},    {QStringLiteral("/delete"), "POST"}, {QStringLiteral("/upload"), "POST"},
        {QStringLiteral("/download"), "GET"},
    };
    if (const auto it = always.find(endpoint); it != always.end())
        return *it;
    // The folder and hash endpoints depend on switches; when switched off they give nullopt,
    // exactly like an unknown endpoint.
    if (m_switches.folderEndpoints && endpoint == QLatin1String("/uploadTar"))
        return QByteArray("POST");
    if (m_switches.folderEndpoints && endpoint == QLatin1String("/downloadFolder"))
        return QByteArray("GET");
    if (m_switches.hashEndpoints && (endpoint == QLatin1String("/hash") || endpoint == QLatin1String("/hashTree")))
        return QByteArray("GET");
    return std::nullopt;
}

Dispatch FileEndpoints::handle(const RequestHead& head, const std::optional<Fault>& fault) const
{
    // Every request passes through target first, so a missing or bad path is refused before the
    // endpoint name is looked at. An unknown endpoint without a path gets 400, not 404.
    Target resolved = target(head);
    if (auto* refusal = std::get_if<HttpReply>(&resolved))
        return Dispatch::now(std::move(*refusal));
    const CabinRoot::Resolved at = std::get<CabinRoot::Resolved>(std::move(resolved));
    // Only hash and hashTree use this flag; list and downloadFolder look at the fault themselves.
    const bool corrupt = fault && fault->kind == Fault::Kind::corruptDigest;

    const QString& endpoint = head.path;
    if (endpoint == QLatin1String("/list"))
        return list(at, fault);
    if (endpoint == QLatin1String("/mkdir"))
        return makeDirectory(at);
    if (endpoint == QLatin1String("/rename"))
        return moveOrCopy(head, at, false);
    if (endpoint == QLatin1String("/copy"))
        return moveOrCopy(head, at, true);
    if (endpoint == QLatin1String("/delete"))
        return remove(at);
    if (endpoint == QLatin1String("/upload"))
        return upload(head, at);
    if (endpoint == QLatin1String("/download"))
        return download(at);
    if (endpoint == QLatin1String("/uploadTar"))
        return uploadTar(head, at);
    if (endpoint == QLatin1String("/downloadFolder"))
        return downloadFolder(at, fault);
    if (endpoint == QLatin1String("/hash"))
        return hash(at, corrupt);
    if (endpoint == QLatin1String("/hashTree"))
        return hashTree(at, corrupt);
    return Dispatch::now(HttpReply::text(404, QStringLiteral("没有这个接口")));
}

FileEndpoints::Target FileEndpoints::target(const RequestHead& head) const
{
    // An empty value or "/" resolves to the cabin root itself, because split leaves no components.
    const std::optional<QString> path = head.queryItem(QStringLiteral("path"));
    if (!path)
        return HttpReply::text(400, QStringLiteral("缺少 path"));
    CabinRoot::Resolved resolved = m_root.resolve(*path);
    // Malformed comes from a ".." part, for which resolve returns a default Resolved. Outside
    // means a link on the way leads out of the cabin.
    if (resolved.verdict == CabinRoot::Verdict::malformed)
        return HttpReply::text(400, QStringLiteral("路径不合法"));
    if (resolved.verdict == CabinRoot::Verdict::outside)
        return HttpReply::text(403, QStringLiteral("路径在文件舱之外"));
    // Only the last component is checked, so an internal name answers 404 as if it were not there.
    if (!resolved.parts.isEmpty() && isInternalName(resolved.parts.last()))
        return HttpReply::text(404, notFoundText);
    return resolved;
}

FileEndpoints::Target FileEndpoints::destination(const RequestHead& head, const CabinRoot::Resolved& from) const
{
    // For `from` "/docs/a.txt", `to` "b.txt" resolves to "/docs/b.txt", while "/x/b.txt" is taken
    // from the root.
    const std::optional<QString> to = head.queryItem(QStringLiteral("to"));
    if (!to || to->isEmpty())
        return HttpReply::text(400, QStringLiteral("缺少 to"));
    CabinRoot::Resolved resolved = m_root.resolveSibling(from, *to);
    if (resolved.verdict == CabinRoot::Verdict::malformed)
        return HttpReply::text(400, QStringLiteral("目标路径不合法"));
    if (resolved.verdict == CabinRoot::Verdict::outside)
        return HttpReply::text(403, QStringLiteral("目标路径在文件舱之外"));
    // Only a leading "/" can reach the root here, because a relative `to` with no components is
    // malformed.
    if (resolved.isRoot())
        return HttpReply::text(403, rootRefusedText);
    // Refusing internal names as targets keeps clients from creating entries that listings would
    // hide.
    if (isInternalName(resolved.parts.last()))
        return HttpReply::text(400, QStringLiteral("目标名称不可用"));
    return resolved;
}

Dispatch FileEndpoints::list(const CabinRoot::Resolved& at, const std::optional<Fault>& fault) const
{
    // Every folder holds a folder "循环" besides what it really holds, without end.
    const bool endless = fault && fault->kind == Fault::Kind::endlessFolder;
    const QJsonObject loop{{QStringLiteral("name"), QStringLiteral("循环")},
                           {QStringLiteral("isDirectory"), true},
                           {QStringLiteral("size"), 0}};
    // A path that is not a folder, such as the ".../循环" that does not exist, answers with only the
    // loop entry. A client that follows it then sees 循环/循环/… without end. Because this comes
    // before the existence check, files and missing paths answer with the loop as well.
    if (endless && !QFileInfo(at.localPath).isDir())
        return Dispatch::now(HttpReply::json(QJsonDocument(QJsonArray{loop})));
    const bool doubled = fault && fault->kind == Fault::Kind::doubled;
    const QFileInfo folder(at.localPath);
    if (!folder.exists())
        return Dispatch::now(HttpReply::text(404, notFoundText));
    if (!folder.isDir())
        return Dispatch::now(HttpReply::text(400, QStringLiteral("不是文件夹")));
    // Folders come first, then names without regard to case; hidden and system entries are
    // included so that the filters below decide.
    const QFileInfoList items =
        QDir(at.localPath)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                           QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    QJsonArray entries;
    for (const QFileInfo& item : items) {
        if (isInternalName(item.fileName()))
            continue;
        // A link is shown as what it leads to, and only when that lies inside the cabin.
        if (item.isSymLink() && !m_root.isWithin(item.canonicalFilePath()))
            continue;
        // isDir and isFile follow links, so a link is listed with its target's kind and size.
        if (!item.isDir() && !item.isFile())
            continue;
        entries.append(QJsonObject{
            {QStringLiteral("name"), item.fileName()},
            {QStringLiteral("isDirectory"), item.isDir()},
            {QStringLiteral("size"), item.isDir() ? qint64(0) : item.size()},
        });
        // The copy is of the entry just appended, so each name appears twice in a row.
        if (doubled)
            entries.append(entries.last());
    }
    // The loop entry comes after the real entries, and it is added even to an empty folder.
    if (endless)
        entries.append(loop);
    return Dispatch::now(HttpReply::json(QJsonDocument(entries)));
}

Dispatch FileEndpoints::makeDirectory(const CabinRoot::Resolved& at) const
{
    if (at.isRoot())
        return Dispatch::now(HttpReply::text(403, rootRefusedText));
    if (entryExists(at.localPath))
        return Dispatch::now(HttpReply::text(409, existsText));
    // mkdir creates only one level, so a missing parent is reported as 404 before it is tried.
    if (!QFileInfo(parentOf(at.localPath)).isDir())
        return Dispatch::now(HttpReply::text(404, QStringLiteral("上级文件夹不存在")));
    if (!QDir().mkdir(at.localPath))
        return Dispatch::now(HttpReply::text(500, QStringLiteral("无法创建文件夹")));
    return Dispatch::now(HttpReply::text(200, QStringLiteral("OK")));
}

Dispatch FileEndpoints::moveOrCopy(const RequestHead& head, const CabinRoot::Resolved& from, bool copy) const
{
    if (from.isRoot())
        return Dispatch::now(HttpReply::text(403, rootRefusedText));
    if (!entryExists(from.localPath))
        return Dispatch::now(HttpReply::text(404, notFoundText));
    Target resolved = destination(head, from);
    if (auto* refusal = std::get_if<HttpReply>(&resolved))
        return Dispatch::now(std::move(*refusal));
    const CabinRoot::Resolved to = std::get<CabinRoot::Resolved>(std::move(resolved));
    if (entryExists(to.localPath))
        return Dispatch::now(HttpReply::text(409, existsText));
    if (!QFileInfo(parentOf(to.localPath)).isDir())
        return Dispatch::now(HttpReply::text(404, QStringLiteral("目标文件夹不存在")));
    // A folder cannot go inside itself; copying would never end. Judged on the real places,
    // links followed, as well as on the names: a link inside the cabin may lead back to the
    // source or above it.
    if (to.parts.size() > from.parts.size() && to.parts.first(from.parts.size()) == from.parts)
        return Dispatch::now(HttpReply::text(400, QStringLiteral("不能放进自身")));
    // When the source is a file, this is always false, since a file cannot be the folder here.
    if (isSameOrInside(parentOf(to.localPath), from.localPath))
        return Dispatch::now(HttpReply::text(400, QStringLiteral("不能放进自身")));

    if (!copy) {
        const QByteArray source = QFile::encodeName(from.localPath);
        const QByteArray target = QFile::encodeName(to.localPath);
        // std::rename moves a link itself, not what it points to. It runs on the event loop and
        // does not move across file systems; that failure ends up in the error text.
        if (std::rename(source.constData(), target.constData()) != 0)
            return Dispatch::now(HttpReply::text(500, QStringLiteral("重命名失败：") + systemErrorText()));
        return Dispatch::now(HttpReply::text(200, QStringLiteral("OK")));
    }
    const QString source = from.localPath;
    const QString target = to.localPath;
    // The lambda captures only the two paths, by value, so it does not depend on this object while
    // it runs on the pool.
    return Dispatch::deferred(QtConcurrent::run([source, target] {
        QString error;
        if (copyTree(source, target, &error))
            return HttpReply::text(200, QStringLiteral("OK"));
        // Leave nothing half-copied behind.
        if (QFileInfo(target).isDir())
            QDir(target).removeRecursively();
        else
            QFile::remove(target);
        return HttpReply::text(500, QStringLiteral("复制失败：") + error);
    }));
}

Dispatch FileEndpoints::remove(const CabinRoot::Resolved& at) const
{
    if (at.isRoot())
        return Dispatch::now(HttpReply::text(403, rootRefusedText));
    const QFileInfo info(at.localPath);
    if (!entryExists(at.localPath))
        return Dispatch::now(HttpReply::text(404, notFoundText));
    const QString path = at.localPath;
    // A link, even one to a folder, is removed as a link, so a delete never reaches into the
    // link's target.
    if (info.isSymLink() || !info.isDir()) {
        if (!QFile::remove(path))
            return Dispatch::now(HttpReply::text(500, QStringLiteral("删除失败")));
        return Dispatch::now(HttpReply::text(200, QStringLiteral("OK")));
    }
    // Removing a folder tree can take long, so it runs off the event loop.
    return Dispatch::deferred(QtConcurrent::run([path] {
        if (!QDir(path).removeRecursively())
            return HttpReply::text(500, QStringLiteral("删除失败"));
        return HttpReply::text(200, QStringLiteral("OK"));
    }));
}

Dispatch FileEndpoints::upload(const RequestHead& head, const CabinRoot::Resolved& at) const
{
    // The length is needed for the space check below.
    if (!head.hasContentLength)
        return Dispatch::now(HttpReply::text(411, QStringLiteral("需要 Content-Length")));
    // Only the root or an existing folder is refused here; an existing file under the name is left
    // for RequestSink::toFile to handle.
    if (at.isRoot() || QFileInfo(at.localPath).isDir())
        return Dispatch::now(HttpReply::text(409, QStringLiteral("同名文件夹已存在")));
    const QFileInfo parent(parentOf(at.localPath));
    if (!parent.isDir())
        return Dispatch::now(HttpReply::text(404, QStringLiteral("目标文件夹不存在")));
    QStorageInfo storage(parent.absoluteFilePath());
    // With a 10 MB body and 5 MB free, the answer is 507. If the storage cannot be queried, the
    // check is skipped.
    if (storage.isValid() && storage.bytesAvailable() < head.contentLength)
        return Dispatch::now(HttpReply::text(507, QStringLiteral("手机空间不足")));
    QString error;
    std::shared_ptr<RequestSink> sink = RequestSink::toFile(at.localPath, &error);
    if (!sink)
        return Dispatch::now(HttpReply::text(500, QStringLiteral("无法写入：") + error));
    // The request body is streamed into the sink instead of being answered now.
    return Dispatch::takeBody(std::move(sink));
}

Dispatch FileEndpoints::download(const CabinRoot::Resolved& at) const
{
    const QFileInfo info(at.localPath);
    if (!info.exists())
        return Dispatch::now(HttpReply::text(404, notFoundText));
    if (!info.isFile())
        return Dispatch::now(HttpReply::text(400, QStringLiteral("不是文件")));
    // The file is opened here, so a read failure gets a 403 at once. Ownership then passes to the
    // reply body.
    auto file = std::make_unique<QFile>(at.localPath);
    if (!file->open(QIODevice::ReadOnly))
        return Dispatch::now(HttpReply::text(403, QStringLiteral("无法读取：") + file->errorString()));
    HttpReply reply;
    reply.contentType = "application/octet-stream";
    reply.body = ResponseBody::fromFile(std::move(file));
    return Dispatch::now(std::move(reply));
}

Dispatch FileEndpoints::uploadTar(const RequestHead& head, const CabinRoot::Resolved& at) const
{
    if (!head.hasContentLength)
        return Dispatch::now(HttpReply::text(411, QStringLiteral("需要 Content-Length")));
    const QFileInfo folder(at.localPath);
    // An existing folder is accepted and extracted into; a free name is accepted too; anything
    // else under the name gets 409.
    if (entryExists(at.localPath) && !folder.isDir())
        return Dispatch::now(HttpReply::text(409, existsText));
    // The space is measured on the cabin root's volume, because the target folder may not exist
    // yet.
    QStorageInfo storage(m_root.path());
    if (storage.isValid() && storage.bytesAvailable() < head.contentLength)
        return Dispatch::now(HttpReply::text(507, QStringLiteral("手机空间不足")));
    QString error;
    std::shared_ptr<RequestSink> sink = RequestSink::toTarExtractor(at.localPath, &error);
    if (!sink)
        return Dispatch::now(HttpReply::text(500, QStringLiteral("无法创建文件夹：") + error));
    return Dispatch::takeBody(std::move(sink));
}

Dispatch FileEndpoints::downloadFolder(const CabinRoot::Resolved& at, const std::optional<Fault>& fault) const
{
    // Only the kind is copied, so the worker lambda holds a value and not the caller's reference.
    const std::optional<Fault::Kind> kind = fault ? std::optional(fault->kind) : std::nullopt;
    const QFileInfo folder(at.localPath);
    if (!folder.exists())
        return Dispatch::now(HttpReply::text(404, notFoundText));
    if (!folder.isDir())
        return Dispatch::now(HttpReply::text(400, QStringLiteral("不是文件夹")));
    const QString path = at.localPath;
    // Planning walks the whole tree; it runs off the event loop.
    return Dispatch::deferred(QtConcurrent::run([path, kind] {
        QList<TarArchive::TarStreamSource::Entry> entries = TarArchive::TarStreamSource::plan(path);
        // End-only clears every entry, so the archive holds nothing but its end blocks.
        if (kind == Fault::Kind::endOnly)
            entries.clear();
        if (kind == Fault::Kind::omitLast) {
            // The scan goes from the end and removes just the last entry that is not a folder;
            // folders stay. A tree with no files is left as it is.
            for (qsizetype i = entries.size() - 1; i >= 0; --i) {
                if (!entries.at(i).isDir) {
                    entries.removeAt(i);
                    break;
                }
            }
        }
        auto source = std::make_unique<TarArchive::TarStreamSource>(entries);
        HttpReply reply;
        reply.contentType = "application/x-tar";
        reply.closeDelimited = true;
        // The total comes from the entries after the fault has been applied, so it matches what
        // the archive will actually hold.
        reply.headers.append({"x-qvx-total-bytes", QByteArray::number(source->totalSize())});
        reply.body = ResponseBody::fromTar(std::move(source));
        return reply;
    }));
}

Dispatch FileEndpoints::hash(const CabinRoot::Resolved& at, bool corrupt) const
{
    // Folders and missing paths both answer 404.
    if (!QFileInfo(at.localPath).isFile())
        return Dispatch::now(HttpReply::text(404, notFoundText));
    const QString path = at.localPath;
    return Dispatch::deferred(QtConcurrent::run([path, corrupt] {
        const std::optional<QString> digest = FileDigest::sha256Hex(path);
        if (!digest)
            return HttpReply::text(403, QStringLiteral("无法读取文件"));
        return HttpReply::text(200, corrupt ? corrupted(*digest) : *digest);
    }));
}

Dispatch FileEndpoints::hashTree(const CabinRoot::Resolved& at, bool corrupt) const
{
    if (!QFileInfo(at.localPath).isDir())
        return Dispatch::now(HttpReply::text(404, notFoundText));
    const QString path = at.localPath;
    // The root is captured by value, so the worker can judge links without touching this object.
    const CabinRoot root = m_root;
    QString prefix;
    // For the folder "/docs/photos" and the setting "prefix", the entry "a.jpg" is listed as
    // "photos/a.jpg". Any unknown setting leaves no prefix.
    if (m_switches.treePaths == QLatin1String("prefix"))
        prefix = QFileInfo(path).fileName() + QLatin1Char('/');
    else if (m_switches.treePaths == QLatin1String("dot-slash"))
        prefix = QStringLiteral("./");
    else if (m_switches.treePaths == QLatin1String("slash"))
        prefix = QStringLiteral("/");
    // Extra names are added without the prefix, each with a digest of 64 zeros.
    const QStringList extras = m_switches.treeExtras;
    return Dispatch::deferred(QtConcurrent::run([path, root, prefix, corrupt, extras] {
        // The walk never enters a linked folder, but it follows links to files; one leading out
        // of the cabin would give away a digest of a file the client may not see.
        const auto insideCabin = [&root](const QString& link) { return root.contains(link); };
        // The lambda lets the manifest follow a link to a file only when CabinRoot::contains
        // accepts the link.
        const DigestTree manifest = FileDigest::sha256Manifest(path, nullptr, insideCabin);
        // Written out directly: a document of a million objects would take gigabytes.
        QByteArray json = "{\"files\":[";
        // About 120 bytes per entry, so the array seldom has to grow.
        json.reserve(manifest.size() * 120 + 64);
        bool first = true;
        const auto append = [&](const QString& listed, const QString& digest) {
            if (!first)
                json += ',';
            first = false;
            json += "{\"path\":" + jsonString(listed) + ",\"sha256\":\"" + digest.toLatin1() + "\"}";
        };
        for (const DigestTree::Entry entry : manifest)
            append(prefix + entry.path(), corrupt && first ? corrupted(entry.hex()) : entry.hex());
        for (const QString& extra : extras)
            append(extra, QString(64, u'0'));
        json += "]}";
        HttpReply reply;
        reply.contentType = "application/json";
        reply.body = ResponseBody::fromBytes(std::move(json));
        return reply;
    }));
}

} // namespace phone
