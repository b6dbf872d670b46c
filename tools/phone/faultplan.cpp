/*
 * Turns --fault rules into a list of rules and hands out the matching fault for each request. add
 * checks the text against a pattern and the kind table below, then checks the argument and the @N
 * count, and appends the rule. take walks the rules in the order they were added and returns the
 * first one for the path that still has uses, counting it down. helpText gives users a summary of
 * the same grammar; it is written separately from the table, so a new kind must be added to both.
 */
#include "faultplan.h"

#include <QRegularExpression>

namespace phone {

namespace {

// One row of the table that maps the command-line name of a kind to its Fault::Kind.
struct KindName
{
    const char* name;
    Fault::Kind kind;
    // When true the ":ARG" part is required; when false it is refused.
    bool needsArg;
};

// Searched in order by add; a kind missing from this table is reported as unknown.
constexpr KindName kindNames[] = {
    {"silent", Fault::Kind::silent, false},
    {"close", Fault::Kind::close, false},
    {"head-close", Fault::Kind::headClose, false},
    {"short", Fault::Kind::shortBody, true},
    {"trickle", Fault::Kind::trickle, true},
    {"status", Fault::Kind::status, true},
    {"stall-mid", Fault::Kind::stallMid, true},
    {"close-mid", Fault::Kind::closeMid, true},
    {"corrupt-digest", Fault::Kind::corruptDigest, false},
    {"slow-read", Fault::Kind::slowRead, true},
    {"slow-send", Fault::Kind::slowSend, true},
    {"unsized", Fault::Kind::unsized, false},
    {"unsized-short", Fault::Kind::unsizedShort, true},
    {"unsized-endless", Fault::Kind::unsizedEndless, false},
    {"endless-folder", Fault::Kind::endlessFolder, false},
    {"doubled", Fault::Kind::doubled, false},
    {"omit-last", Fault::Kind::omitLast, false},
    {"end-only", Fault::Kind::endOnly, false},
};

} // namespace

bool FaultPlan::add(const QString& text, QString* error)
{
    // PATH must begin with "/" and hold no ":" or "@"; KIND is lowercase letters and hyphens; ARG
    // and N are plain digits. For "/info:close@1" the captures are "/info", "close", empty and
    // "1".
    static const QRegularExpression pattern(QStringLiteral("^(/[^:@]*):([a-z-]+)(?::(\\d+))?(?:@(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        *error = QStringLiteral("bad --fault '%1': expected PATH:KIND[:ARG][@N]").arg(text);
        return false;
    }
    const QString kindText = match.captured(2);
    const QString argText = match.captured(3);
    for (const KindName& entry : kindNames) {
        if (kindText != QLatin1String(entry.name))
            continue;
        // This one test catches both mistakes: a kind that needs a number but got none (true ==
        // true), and a kind that takes none but got one (false == false).
        if (entry.needsArg == argText.isEmpty()) {
            *error = QStringLiteral("bad --fault '%1': %2 %3 a number")
                         .arg(text, kindText, entry.needsArg ? QStringLiteral("needs") : QStringLiteral("takes no"));
            return false;
        }
        Rule rule;
        rule.path = match.captured(1);
        rule.fault.kind = entry.kind;
        // An empty ARG converts to 0. A number too big for qint64 also gives 0, which the range
        // checks below then refuse for status and for the interval kinds.
        rule.fault.arg = argText.toLongLong();
        if (entry.kind == Fault::Kind::status && (rule.fault.arg < 100 || rule.fault.arg > 999)) {
            *error = QStringLiteral("bad --fault '%1': status must be 100..999").arg(text);
            return false;
        }
        if ((entry.kind == Fault::Kind::trickle || entry.kind == Fault::Kind::slowRead
             || entry.kind == Fault::Kind::slowSend)
            && rule.fault.arg < 1) {
            *error = QStringLiteral("bad --fault '%1': the interval must be at least 1 ms").arg(text);
            return false;
        }
        if (!match.captured(4).isEmpty()) {
            // An @N too large for int also converts to 0, so it is refused together with @0.
            rule.remaining = match.captured(4).toInt();
            if (rule.remaining < 1) {
                *error = QStringLiteral("bad --fault '%1': @N needs N >= 1").arg(text);
                return false;
            }
        }
        m_rules.append(rule);
        return true;
    }
    *error = QStringLiteral("bad --fault '%1': unknown kind '%2'").arg(text, kindText);
    return false;
}

std::optional<Fault> FaultPlan::take(const QString& path)
{
    for (Rule& rule : m_rules) {
        // A rule whose count has reached 0 is used up and is skipped, which lets the next rule for
        // the same path take over.
        if (rule.path != path || rule.remaining == 0)
            continue;
        // -1 is never counted down, so an unlimited rule answers every request and hides any later
        // rule for the same path. With "/info:close@1" then "/info:status:503", the first request
        // is closed and every later one gets 503.
        if (rule.remaining > 0)
            --rule.remaining;
        return rule.fault;
    }
    return std::nullopt;
}

QString FaultPlan::helpText()
{
    return QStringLiteral("Faults (--fault PATH:KIND[:ARG][@N], repeatable; PATH is an endpoint such as /info):\n"
                          "  silent           read the request, never answer (the connection stays open)\n"
                          "  close            close the connection before sending anything\n"
                          "  head-close       send the head with the real Content-Length, then close\n"
                          "  short:N          send the real Content-Length but only N body bytes, then close\n"
                          "  trickle:MS       send the whole answer one byte every MS milliseconds\n"
                          "  status:CODE      answer CODE with an empty body\n"
                          "  stall-mid:N      send N body bytes, then go silent\n"
                          "  close-mid:N      send N body bytes, then close\n"
                          "  corrupt-digest   /hash and /hashTree report a wrong digest\n"
                          "  slow-read:MS     read the request body 16 KiB every MS milliseconds\n"
                          "  slow-send:MS     send the answer 16 KiB every MS milliseconds\n"
                          "  unsized          answer without Content-Length; the close ends the body\n"
                          "  unsized-short:N  the same, but only N body bytes before the close\n"
                          "  unsized-endless  the same, the body followed by zero bytes without end\n"
                          "  endless-folder   /list: every folder also holds a folder \"循环\", without end\n"
                          "  doubled          /list: every entry is listed twice\n"
                          "  omit-last        /downloadFolder: the archive leaves out its last file\n"
                          "  end-only         /downloadFolder: the archive holds nothing but its end blocks\n"
                          "  @N               apply the rule to the first N requests to PATH only; rules for one\n"
                          "                   path are used in the order given, e.g. '/info:close@1' fails once\n"
                          "                   and then answers normally\n");
}

} // namespace phone
