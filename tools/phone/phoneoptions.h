#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace phone {

// The command line of zorvane-phone.
struct PhoneOptions
{
    QString root;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString name = QStringLiteral("演示手机");
    QString systemVersion = QStringLiteral("iOS 17.5");
    QString platform = QStringLiteral("ios");
    std::optional<qint64> storageFree; // none: the real free space of the root
    QString pairingCode;
    bool folderEndpoints = true;
    bool hashEndpoints = true;
    // How /hashTree writes its paths: "plain" ("a/b.jpg"), "prefix" (the folder's name first),
    // "dot-slash" ("./a/b.jpg") or "slash" ("/a/b.jpg").
    QString treePaths = QStringLiteral("plain");
    QStringList treeExtras;  // paths /hashTree lists besides the real ones
    bool oneAtATime = false; // serves one connection at a time, the others wait their turn
    bool verbose = false;
    QString publishName; // empty: not announced
    QStringList faults;

    enum class Outcome { run, help, error };
    // Parses the arguments after the program name; `message` gets the help or the error.
    static Outcome parse(const QStringList& arguments, PhoneOptions* options, QString* message);
    static QString helpText();
};

} // namespace phone
