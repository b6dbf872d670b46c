#pragma once

#include <QString>

#include <system_error>

// Why a system call failed, in the user's words: the failures a user meets with files (missing,
// no permission, disk full, read-only, a file where a folder should be) are told in Chinese; any
// other keeps the system's own text. Never empty.
QString systemReason(int error);

// The path a std::system_error was thrown for: path1() of a filesystem error, else its what()
// without the ": <reason>" the standard library appends. Empty when it names none.
QString systemErrorPath(const std::system_error& error);

// "<lead-in>：<path>（<reason>）" for a failure of this computer's file system; the lead-in says
// what was being done ("无法读取本机文件").
QString localFileFailureText(const char* utf8LeadIn, const QString& path, int error);
