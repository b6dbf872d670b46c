/*
 * Maps errno values to user-facing reasons and recovers the path from a std::system_error;
 * localFileFailureText joins a lead-in, a path and a reason into one line.
 */
#include "systemreason.h"

#include "languagemanager.h"
#include "texttemplate.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>

QString systemReason(int error)
{
    switch (error) {
    case ENOENT:
        return localized("不存在");
    case EACCES:
    case EPERM:
        return localized("没有权限");
    case ENOSPC:
    case EDQUOT:
        return localized("磁盘空间不足");
    case EROFS:
        return localized("磁盘是只读的");
    case EISDIR:
        return localized("这是文件夹，不是文件");
    case ENOTDIR:
        return localized("路径中有一项不是文件夹");
    case EEXIST:
        return localized("已存在");
    case ENOTEMPTY:
        return localized("文件夹不是空的");
    case ENAMETOOLONG:
        return localized("名称太长");
    case ELOOP:
        return localized("符号链接太多层");
    case EIO:
        return localized("磁盘读写出错");
    case EMFILE:
    case ENFILE:
        return localized("同时打开的文件太多");
    case EBUSY:
    case ETXTBSY:
        return localized("正被占用");
    case EFBIG:
        return localized("文件太大");
    default:
        break;
    }
    // Unlisted codes fall back to strerror in the locale's encoding, then to a numbered text if
    // even that is empty.
    const QString own = QString::fromLocal8Bit(std::strerror(error));
    return own.isEmpty() ? localizedFormat("错误码 %d", {error}) : own;
}

QString systemErrorPath(const std::system_error& error)
{
    // filesystem_error keeps its path apart; any other system_error has only what(), trimmed
    // below.
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return QFile::decodeName(fileSystem->path1().c_str());
    std::string path = error.what();
    const std::string reason = ": " + error.code().message();
    // what() "a.txt: No such file or directory" ends with the reason, leaving "a.txt"; a what()
    // equal to the message alone leaves an empty path.
    if (path.ends_with(reason))
        path.resize(path.size() - reason.size());
    else if (path == error.code().message())
        path.clear();
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString localFileFailureText(const char* utf8LeadIn, const QString& path, int error)
{
    return localizedFormat("%@：%@（%@）", {localized(utf8LeadIn), path, systemReason(error)});
}
