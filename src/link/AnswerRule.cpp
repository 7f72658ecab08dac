#include "link/AnswerRule.h"

#include "link/ObdProtocol.h"
#include "link/VagTp20Protocol.h"

#include <algorithm>
#include <iterator>

namespace {

// How many request bytes after the service a positive response repeats.
int echoedBytes(quint8 service)
{
    switch (service) {
    case 0x01: case 0x02: case 0x09: // the PID / info type
    case 0x10: case 0x11: case 0x19: case 0x27: case 0x3E: // the sub-function
        return 1;
    case 0x22: case 0x2E: // the data identifier
        return 2;
    case 0x31: // the routine control type and the routine's high byte; the patch answers a refused
               // MAP 5 select (FD05) from its FD02 routine
        return 2;
    default: // 03, 04, 07, 0A, 14: nothing repeated
        return 0;
    }
}

// Services that change what the ECU keeps or does: clearing its fault memory, writing, routines
// (the map switch), resets, I/O and communication control.
bool changesEcu(quint8 service)
{
    switch (service) {
    case 0x04: case 0x11: case 0x14: case 0x28: case 0x2E: case 0x2F: case 0x31: case 0x3B: case 0x85:
        return true;
    default:
        return false;
    }
}

// QStringView::trimmed() without the call for the usual text, which has nothing to trim: printable
// ASCII other than the space is never white space.
QStringView trimmedText(QStringView text)
{
    auto plain = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; };
    if (text.isEmpty() || (plain(text.front()) && plain(text.back())))
        return text;
    return text.trimmed();
}

// Calls fn with each line, trimmed, until it returns true.
template<typename Fn>
void forEachLine(QStringView text, Fn &&fn)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        // Most characters are past the line ends: one comparison tells.
        while (end < text.size() && (text[end] > u'\r' || (text[end] != u'\r' && text[end] != u'\n')))
            ++end;
        if (fn(trimmedText(text.sliced(start, end - start))))
            return;
        start = end + 1;
    }
}

// Hex digits and spaces only (an empty line too).
bool isHexLine(QStringView line)
{
    for (QChar c : line)
        if (c != u' ' && KLObdProtocol::hexDigitValue(c) < 0)
            return false;
    return true;
}

// Hex digits only (spaces aside), at least a header and a byte or two bytes' worth.
bool isFrameLine(QStringView line)
{
    int digits = 0;
    for (QChar c : line) {
        if (c == u' ')
            continue;
        if (KLObdProtocol::hexDigitValue(c) < 0)
            return false;
        ++digits;
    }
    return digits >= 4;
}

// Most lines differ from a word in length already; the case-blind comparison is for the rest.
bool equalsUpper(QStringView line, QLatin1StringView word)
{
    return line.size() == word.size() && line.compare(word, Qt::CaseInsensitive) == 0;
}

// The two line tests below take a trimmed line.
bool unsolicitedLine(QStringView line)
{
    return equalsUpper(line, QLatin1StringView("ACT ALERT")) || equalsUpper(line, QLatin1StringView("LP ALERT")) ||
           equalsUpper(line, QLatin1StringView("LV RESET"));
}

bool statusLine(QStringView line)
{
    // Every status answer has a letter past F or a sign in it: a line of hex digits is a frame.
    if (isHexLine(line))
        return false;
    static constexpr QLatin1StringView whole[] = {
        QLatin1StringView("NO DATA"),   QLatin1StringView("STOPPED"),    QLatin1StringView("CAN ERROR"),
        QLatin1StringView("BUFFER FULL"), QLatin1StringView("?"),         QLatin1StringView("UNABLE TO CONNECT"),
        QLatin1StringView("BUS BUSY"),  QLatin1StringView("BUS ERROR"),  QLatin1StringView("DATA ERROR"),
        QLatin1StringView("FB ERROR"),  QLatin1StringView("RX ERROR"),   QLatin1StringView("<RX ERROR"),
        QLatin1StringView("ERROR"),
    };
    for (QLatin1StringView w : whole)
        if (equalsUpper(line, w))
            return true;
    if (line.startsWith(QLatin1StringView("BUS INIT"), Qt::CaseInsensitive) ||
        line.contains(QLatin1StringView("<DATA ERROR"), Qt::CaseInsensitive))
        return true;
    // ERR94 and its kind: the adapter's numbered internal errors.
    return line.size() == 5 && line.startsWith(QLatin1StringView("ERR"), Qt::CaseInsensitive) && line[3].isDigit() &&
           line[4].isDigit();
}

bool hasUnsolicitedLine(QStringView answer)
{
    // Each of those messages has an L in it; most answers have none, and need no look at their lines.
    if (std::none_of(answer.begin(), answer.end(), [](QChar c) { return (c.unicode() | 0x20) == u'l'; }))
        return false;
    bool any = false;
    forEachLine(answer, [&](QStringView line) { return any = unsolicitedLine(line); });
    return any;
}

} // namespace

KLAnswerRule KLAnswerRule::forCommand(QStringView command)
{
    return fromRequest(command, command.trimmed().toString());
}

KLAnswerRule KLAnswerRule::forCommand(const QString &command)
{
    const QStringView trimmed = trimmedText(command);
    return fromRequest(command, trimmed.size() == command.size() ? command : trimmed.toString());
}

KLAnswerRule KLAnswerRule::fromRequest(QStringView command, QString echo)
{
    KLAnswerRule rule;
    rule.m_echo = std::move(echo);
    // The service and the two bytes after it are all a response can repeat.
    quint8 bytes[3] = {};
    int count = 0;
    int high = -1;
    for (QChar c : command) {
        const int v = KLObdProtocol::hexDigitValue(c);
        if (v < 0) {
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
                continue;
            return rule; // AT, ST, anything else the adapter itself answers
        }
        if (high < 0) {
            high = v;
        } else {
            if (count < 3)
                bytes[count] = quint8(high << 4 | v);
            ++count;
            high = -1;
        }
    }
    if (count == 0 || high >= 0)
        return rule;
    rule.m_kind = Kind::serviceRequest;
    if (changesEcu(bytes[0]))
        rule.m_resend = Resend::ifRefused;
    rule.m_positive.append(quint8(bytes[0] + 0x40));
    const int repeated = std::min(echoedBytes(bytes[0]), count - 1);
    for (int i = 1; i <= repeated; ++i)
        rule.m_positive.append(bytes[i]);
    rule.m_negative.append(0x7F);
    rule.m_negative.append(bytes[0]);
    return rule;
}

KLAnswerRule KLAnswerRule::canFramesFrom(int canId)
{
    KLAnswerRule rule;
    rule.m_kind = Kind::canFrames;
    rule.m_canId = canId;
    return rule;
}

namespace {
// The answer's last line that is not empty, trimmed; read from the end, as every answer passes here.
QStringView lastLine(QStringView answer)
{
    answer = trimmedText(answer);
    qsizetype start = answer.size();
    while (start > 0 && answer[start - 1] != u'\r' && answer[start - 1] != u'\n')
        --start;
    return trimmedText(answer.sliced(start));
}
} // namespace

bool KLAnswerRule::isRefusal(QStringView answer)
{
    return lastLine(answer) == u"?";
}

bool KLAnswerRule::isStopped(QStringView answer)
{
    return equalsUpper(lastLine(answer), QLatin1StringView("STOPPED"));
}

bool KLAnswerRule::showsCarriedOut(QStringView answer) const
{
    if (isRefusal(answer))
        return false;
    switch (m_kind) {
    case Kind::adapterCommand: {
        const QStringView last = lastLine(answer);
        return !last.isEmpty() && !isEcho(last) && !statusLine(last);
    }
    case Kind::serviceRequest: {
        bool found = false;
        forEachLine(answer, [&](QStringView line) { return found = lineHoldsServiceResponse(line); });
        return found;
    }
    case Kind::canFrames:
        return holdsFrameFromExpectedId(answer);
    }
    return false;
}

bool KLAnswerRule::isUnsolicitedLine(QStringView line)
{
    return unsolicitedLine(trimmedText(line));
}

bool KLAnswerRule::isStatusLine(QStringView line)
{
    return statusLine(trimmedText(line));
}

QString KLAnswerRule::withoutUnsolicited(QStringView answer, bool *removed)
{
    const bool any = hasUnsolicitedLine(answer);
    if (removed)
        *removed = any;
    if (!any)
        return answer.toString();
    QString out;
    out.reserve(answer.size());
    forEachLine(answer, [&](QStringView line) {
        if (!unsolicitedLine(line)) {
            if (!out.isEmpty())
                out += QLatin1Char('\r');
            out += line;
        }
        return false;
    });
    return out.trimmed();
}

QString KLAnswerRule::withoutUnsolicited(const QString &answer, bool *removed)
{
    if (hasUnsolicitedLine(answer))
        return withoutUnsolicited(QStringView(answer), removed);
    if (removed)
        *removed = false;
    return answer;
}

bool KLAnswerRule::isEcho(QStringView line) const
{
    return !m_echo.isEmpty() && line.size() == m_echo.size() && line.compare(m_echo, Qt::CaseInsensitive) == 0;
}

bool KLAnswerRule::echoedIn(QStringView answer) const
{
    bool echoed = false;
    forEachLine(answer, [&](QStringView line) {
        echoed = isEcho(line);
        return true; // the first line only
    });
    return echoed;
}

bool KLAnswerRule::isEchoOnly(QStringView answer) const
{
    answer = answer.trimmed();
    return !m_echo.isEmpty() && answer.compare(m_echo, Qt::CaseInsensitive) == 0;
}

bool KLAnswerRule::accepts(QStringView answer, bool hadUnsolicited) const
{
    answer = trimmedText(answer);
    switch (m_kind) {
    case Kind::adapterCommand: {
        // The adapter answers its own commands in words and numbers ("OK", "12.6V", its banner):
        // an answer made of ECU frames alone is a late answer to an earlier request. Beside the
        // adapter's own message, the echo of the command is no answer either.
        bool content = false, words = false;
        bool first = true;
        forEachLine(answer, [&](QStringView line) {
            const bool echo = first && isEcho(line);
            first = false;
            if (line.isEmpty() || echo)
                return false;
            content = true;
            words = words || !isFrameLine(line);
            return words;
        });
        return content ? words : !hadUnsolicited;
    }
    case Kind::serviceRequest: {
        if (answer.isEmpty())
            return false;
        bool found = false;
        forEachLine(answer, [&](QStringView line) { return found = lineHoldsServiceResponse(line) || statusLine(line); });
        return found;
    }
    case Kind::canFrames: {
        // Frames from the expected identifier, or the adapter saying it heard none; never words
        // such as "OK", which answer adapter settings.
        if (answer.isEmpty())
            return !hadUnsolicited;
        bool status = false;
        forEachLine(answer, [&](QStringView line) { return status = statusLine(line); });
        return status || holdsFrameFromExpectedId(answer);
    }
    }
    return false;
}

bool KLAnswerRule::lineHoldsServiceResponse(QStringView line) const
{
    // Where a line holds the response depends on the adapter's formatting (no header; an 11-bit
    // or 29-bit header; a single or first frame's PCI; the "0:" of a headerless multi-frame line).
    static constexpr qsizetype starts[] = {0, 3, 5, 7, 8, 10, 12};
    for (qsizetype i = 0; i < line.size() && i <= 2; ++i) {
        if (line[i] == u':') {
            line = line.sliced(i + 1);
            break;
        }
    }
    // The line's hex digits, upper case, as far as a response can start and run; the rest is
    // only checked to be hex as well.
    char digits[starts[std::size(starts) - 1] + sizeof HexPrefix::digits];
    qsizetype count = 0;
    for (QChar c : line) {
        const char16_t u = c.unicode();
        char digit;
        if (char16_t(u - u'0') <= 9)
            digit = char(u);
        else if (char16_t((u & ~0x20) - u'A') <= 5)
            digit = char(u & ~0x20);
        else if (u == u' ')
            continue;
        else
            return false; // not a frame
        if (count < qsizetype(sizeof digits))
            digits[count++] = digit;
    }
    auto startsAt = [&](qsizetype at, const HexPrefix &prefix) {
        if (count - at < prefix.size)
            return false;
        for (qsizetype i = 0; i < prefix.size; ++i)
            if (digits[at + i] != prefix.digits[i])
                return false;
        return true;
    };
    for (qsizetype at : starts) {
        if (at >= count)
            break;
        if (startsAt(at, m_positive) || startsAt(at, m_negative))
            return true;
    }
    return false;
}

bool KLAnswerRule::holdsFrameFromExpectedId(QStringView answer) const
{
    const QList<KLRawCanFrame> frames = KLVagTp20Protocol::parseRawCanFrames(answer);
    for (const KLRawCanFrame &f : frames)
        if (f.canId == m_canId)
            return true;
    return false;
}
