/*
 * Bounds outside text for display. clip first flattens the text into one printable line with
 * singleLine, then clipKeepingLines cuts it to the limit and adds an ellipsis.
 */
#include "store/TextLimits.h"

namespace {
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Text with no control characters or line breaks is returned as it is. Otherwise each run of
// breaks becomes " | " before the next character that is not a space. Spaces on either side of the
// break are dropped, and leading or trailing breaks add nothing. For example, "a\r\n  b" becomes
// "a | b".
QString singleLine(const QString &text)
{
    bool clean = true;
    for (QChar c : text)
        clean = clean && c.category() != QChar::Other_Control && !isLineBreak(c);
    if (clean)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    bool brokenLine = false;
    for (QChar c : text) {
        if (isLineBreak(c)) {
            brokenLine = true;
            continue;
        }
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
        if (brokenLine) {
            if (c == QLatin1Char(' '))
                continue;
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            if (!out.isEmpty())
                out += QStringLiteral(" | ");
            brokenLine = false;
        }
        out += c;
    }
    return out;
}
} // namespace

QString KLTextLimits::clipKeepingLines(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Keeps limit - 1 characters plus the ellipsis; with a limit of 1, only the ellipsis is left.
    // Stepping back past a high surrogate makes the result one character shorter.
    qsizetype keep = qMax<qsizetype>(0, limit - 1);
    // Never split a surrogate pair.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString KLTextLimits::clip(const QString &text, qsizetype limit)
{
    return clipKeepingLines(singleLine(text), limit);
}
