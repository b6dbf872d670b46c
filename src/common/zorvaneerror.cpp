/*
 * Gives user-facing text and a failure kind for any exception: a ZorvaneError answers for itself,
 * a std::system_error is treated as this computer's disk, and anything else falls back.
 */
#include "zorvaneerror.h"

#include "languagemanager.h"
#include "systemreason.h"
#include "texttemplate.h"

#include <system_error>

const char* ZorvaneError::what() const noexcept
{
    // Kept in a member so the returned pointer stays valid until the next what() call on this
    // object.
    m_whatCache = description().toUtf8();
    return m_whatCache.constData();
}

QString errorDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const ZorvaneError*>(&error))
        return own->description();
    // A file-system failure that reached this far unnamed still says where and why in the
    // user's words, not as "<path>: No such file or directory".
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && system->code().category() == std::generic_category()) {
        const QString path = systemErrorPath(*system);
        return path.isEmpty() ? localizedFormat("本机文件操作失败（%@）", {systemReason(system->code().value())})
                              : localFileFailureText("本机文件操作失败", path, system->code().value());
    }
    // Anything else, including system errors of other categories, shows its own what() text.
    return QString::fromUtf8(error.what());
}

ErrorKind errorKind(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const ZorvaneError*>(&error))
        return own->failureKind();
    // Any system_error counts as local disk here, whatever its category, unlike errorDescription.
    if (dynamic_cast<const std::system_error*>(&error))
        return ErrorKind::localDisk;
    return ErrorKind::other;
}

QString CancelledError::description() const
{
    return localized("已取消");
}

LocalFileChangedError::LocalFileChangedError(const QString& path)
    : LocalDiskError(localizedFormat("本机文件「%@」在推送过程中被改动，推送未完成；请等它不再变化后重新推送", {path}))
{ }
