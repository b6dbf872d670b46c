#pragma once

#include <QString>

#include <functional>

// Names for a second item beside one of the same name, as the desktop's file managers make them.
// The number or word goes before the extension ("a.tar.gz" keeps ".tar.gz"); a folder's or a
// hidden file's name ends with it.
namespace FreeName {

using Taken = std::function<bool(const QString& name)>;

// "名称 (1).jpg", then "名称 (2).jpg" and on: the first that `taken` does not claim.
QString numbered(const QString& name, bool isFolder, const Taken& taken);
// A copy in the same folder: "名称 副本.jpg", then "名称 副本 2.jpg" and on.
QString copy(const QString& name, bool isFolder, const Taken& taken);

} // namespace FreeName
