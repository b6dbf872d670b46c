/*
 * Turns a verification outcome into its localized report line for one file or folder name, adding
 * the outcome's detail text where the kind carries one.
 */
#include "verifyoutcome.h"

#include "common/texttemplate.h"

QString VerifyOutcome::reportLine(const QString& item) const
{
    switch (kind) {
    case Kind::passed:
        return localizedFormat("%@：SHA-256 校验通过", {item});
    case Kind::mismatch:
        return localizedFormat("%@：SHA-256 校验失败（%@）", {item, detail});
    case Kind::skipped:
        return localizedFormat("%@：手机端未提供哈希接口，已跳过校验", {item});
    case Kind::nothingToCheck:
        return localizedFormat("%@：文件夹内没有文件，已跳过校验", {item});
    case Kind::requestFailed:
        return localizedFormat("%@：校验请求失败（%@）", {item, detail});
    case Kind::localUnreadable:
        return localizedFormat("%@：本机的文件已无法读取（被删除或没有权限），未能校验", {item});
    }
    // Reached only for a kind value outside the enumerators; such a value yields an empty line.
    return {};
}
