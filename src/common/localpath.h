#pragma once

#include <QString>

// A local path or file:// URL as one clean absolute path, without a trailing "/" (empty stays
// empty).
QString normalizedLocalPath(const QString& pathOrUrl);
