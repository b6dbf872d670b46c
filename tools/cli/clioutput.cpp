#include "clioutput.h"

#include "common/visibletext.h"

#include <cstdio>

namespace {

std::function<void()> beforeEachPrint;

// Names and texts from the phone reach the terminal with their control characters shown, never
// acted on; the line breaks and tabs of our own layout stay.
QString shownOnTerminal(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == u'\n' || text.at(i) == u'\t') {
            shown += visibleText(text.mid(start, i - start));
            if (i < text.size())
                shown += text.at(i);
            start = i + 1;
        }
    }
    return shown;
}

void printLine(std::FILE* stream, const QString& text)
{
    if (beforeEachPrint)
        beforeEachPrint();
    const QByteArray bytes = shownOnTerminal(text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printOut(const QString& text)
{
    printLine(stdout, text);
}

void printError(const QString& text)
{
    printLine(stderr, text);
}

void setBeforeEachPrint(std::function<void()> hook)
{
    beforeEachPrint = std::move(hook);
}
