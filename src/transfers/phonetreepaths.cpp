/*
 * Checks and normalizes the relative paths a phone puts in its digest tree. isSafe refuses empty,
 * "." and ".." names and control bytes. align strips one leading "/" or "./", checks every path
 * before building anything, drops a shared folder-name prefix only under strict conditions, and
 * filters the result with keep. requireSafeName checks a single name through RemotePath.
 */
#include "phonetreepaths.h"

#include "common/texttemplate.h"
#include "common/visibletext.h"
#include "transport/remotepath.h"
#include "transport/transporterror.h"

namespace PhoneTreePaths {

namespace {

// One leading "/" or "./" is how some phones write a path relative to the folder.
QByteArrayView withoutLead(QByteArrayView path)
{
    // Only one lead is stripped: "//a" becomes "/a", whose empty first name isSafe then refuses.
    if (path.startsWith("./"))
        return path.sliced(2);
    if (path.startsWith('/'))
        return path.sliced(1);
    return path;
}

// Looks at raw UTF-8 bytes at index i, so a C1 control is recognised from its two-byte form.
bool isControl(QByteArrayView utf8, qsizetype i)
{
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F)
        return true;
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    return byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F
           && static_cast<unsigned char>(utf8[i + 1]) >= 0x80;
}

} // namespace

QString UnsafePathError::description() const
{
    return localizedFormat("手机给出的路径「%@」不安全（含“..”、空的名称或控制字符），已停止，没有写入或删除任何文件",
                           {visibleText(m_path)});
}

bool isSafe(QByteArrayView path)
{
    if (path.isEmpty())
        return false;
    qsizetype start = 0;
    // Running to i == size treats the end like a "/", so the last name is checked too. "a//b" and
    // "a/" both fail on an empty name.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            if (isControl(path, i))
                return false;
            continue;
        }
        const QByteArrayView name = path.sliced(start, i - start);
        if (name.isEmpty() || name == "." || name == "..")
            return false;
        start = i + 1;
    }
    return true;
}

DigestTree align(const DigestTree& phone, const DigestTree& local, const QString& folderName,
                 const std::function<bool(QByteArrayView)>& keep)
{
    // Example: folder "DCIM" with phone paths "DCIM/x.jpg" and "DCIM/y.jpg", none of them found in
    // local as they stand, gives "x.jpg" and "y.jpg". An empty folder name never drops anything.
    const QByteArray prefix = folderName.toUtf8() + '/';
    bool everyPathPrefixed = !folderName.isEmpty();
    bool anyMatchesAsItStands = false;
    qsizetype pathBytes = 0;
    for (const DigestTree::Entry entry : phone) {
        const QByteArrayView path = withoutLead(entry.pathUtf8());
        pathBytes += path.size();
        if (!isSafe(path))
            throw UnsafePathError(entry.path());
        // Requiring more than the prefix keeps the bare "DCIM/" from counting as prefixed.
        everyPathPrefixed = everyPathPrefixed && path.startsWith(prefix) && path.size() > prefix.size();
        anyMatchesAsItStands = anyMatchesAsItStands || local.find(path).has_value();
    }
    const bool dropPrefix = everyPathPrefixed && !anyMatchesAsItStands && !phone.isEmpty();
    DigestTree aligned;
    aligned.reserve(phone.size(), pathBytes);
    for (const DigestTree::Entry entry : phone) {
        QByteArrayView path = withoutLead(entry.pathUtf8());
        if (dropPrefix)
            path = path.sliced(prefix.size());
        // keep sees the aligned path, and only after every path has passed the safety check.
        if (keep && !keep(path))
            continue;
        // An entry without a valid digest stays in the result under its path, with a fixed
        // placeholder in place of the digest.
        if (entry.isValid())
            aligned.add(path, entry.digest());
        else
            aligned.add(path, QByteArrayView("not a digest"));
    }
    return aligned;
}

void requireSafeName(const QString& name)
{
    if (!RemotePath::isSafeName(name))
        throw TransportError::operationFailed(
            localizedFormat("手机端给出的名称「%@」不安全（可能指向所选文件夹之外），已拒绝写入本机", {name}));
}

} // namespace PhoneTreePaths
