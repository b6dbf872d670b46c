#include "zorvaneerror.h"

#include "languagemanager.h"
#include "texttemplate.h"

const char* ZorvaneError::what() const noexcept
{
    m_whatCache = description().toUtf8();
    return m_whatCache.constData();
}

QString errorDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const ZorvaneError*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

QString CancelledError::description() const
{
    return localized("已取消");
}

LocalFileChangedError::LocalFileChangedError(const QString& path)
    : LocalDiskError(localizedFormat("本机文件「%@」在推送过程中被改动，推送未完成；请等它不再变化后重新推送", {path}))
{
}
