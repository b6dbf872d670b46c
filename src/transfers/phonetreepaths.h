#pragma once

#include "common/digesttree.h"
#include "common/zorvaneerror.h"

#include <QString>

#include <functional>

// The paths a phone gives in its digest tree, read one way wherever they are used (the check
// after a transfer, a sync's comparison): its paths become this computer's, or nothing goes on.
namespace PhoneTreePaths {

// A path of the phone's that could lead out of the folder or hide what it names: "..", an empty
// or "." name, a NUL or another control character. Nothing may be written or removed by it.
class UnsafePathError : public ZorvaneError
{
public:
    explicit UnsafePathError(QString path) : m_path(std::move(path)) { }
    const QString& path() const { return m_path; }
    QString description() const override;

private:
    QString m_path;
};

// The phone's tree with this computer's paths. Accepted as the same path: "a/b", "/a/b", "./a/b",
// and "<folder>/a/b" when every path of the phone's carries the folder's own name in front and
// none of them is one of `local`'s as it stands. Throws UnsafePathError at the first unsafe path,
// before anything else (hidden names included: they are left out only after this). Only the
// aligned paths `keep` accepts (when given) are in the result.
DigestTree align(const DigestTree& phone, const DigestTree& local, const QString& folderName,
                 const std::function<bool(QByteArrayView)>& keep = {});

// A single name or relative path as above ("a", "a/b"), with nothing in front.
bool isSafe(QByteArrayView utf8Path);

// Throws when a name the phone gave (of a file or folder to write here) could lead out of the
// chosen folder.
void requireSafeName(const QString& name);

} // namespace PhoneTreePaths
