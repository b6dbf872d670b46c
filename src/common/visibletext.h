#pragma once

#include <QString>

// Text that came from a phone (a name, a path, an answer), made safe to show on a terminal or in
// the window: control characters (C0, DEL, C1) cannot move the cursor, ring, clear the screen or
// change colours, and the bidirectional overrides and isolates (U+202A–U+202E, U+2066–U+2069)
// cannot make "gpj.exe" read as "exe.jpg". C0 and DEL show as their control pictures ("␛"), the
// others as "<U+202E>". Everything else is left as it is.
QString visibleText(const QString& text);

// True when visibleText() would change `text`.
bool hasInvisibleControls(const QString& text);
