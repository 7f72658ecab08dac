#include "link/AnswerRule.h"

#include "link/ObdProtocol.h"
#include "link/VagTp20Protocol.h"

#include <QVarLengthArray>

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

template<typename Fn>
void forEachLine(QStringView text, Fn &&fn)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (fn(text.sliced(start, end - start).trimmed()))
            return;
        start = end + 1;
    }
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

bool equalsUpper(QStringView line, QLatin1StringView word)
{
    return line.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

KLAnswerRule KLAnswerRule::forCommand(QStringView command)
{
    KLAnswerRule rule;
    rule.m_echo = command.trimmed().toString();
    QVarLengthArray<quint8, 16> bytes;
    int high = -1;
    for (QChar c : command) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        const int v = KLObdProtocol::hexDigitValue(c);
        if (v < 0)
            return rule; // AT, ST, anything else the adapter itself answers
        if (high < 0) {
            high = v;
        } else {
            bytes.append(quint8(high << 4 | v));
            high = -1;
        }
    }
    if (bytes.isEmpty() || high >= 0)
        return rule;
    rule.m_kind = Kind::serviceRequest;
    KLObdProtocol::Bytes positive{quint8(bytes[0] + 0x40)};
    const int echo = std::min<int>(echoedBytes(bytes[0]), int(bytes.size()) - 1);
    for (int i = 1; i <= echo; ++i)
        positive.append(bytes[i]);
    rule.m_positiveHex = KLObdProtocol::bytesToHex(positive).remove(u' ');
    rule.m_negativeHex = QStringLiteral("7F") + KLObdProtocol::hexByte(bytes[0]);
    return rule;
}

KLAnswerRule KLAnswerRule::canFramesFrom(int canId)
{
    KLAnswerRule rule;
    rule.m_kind = Kind::canFrames;
    rule.m_canId = canId;
    return rule;
}

bool KLAnswerRule::isUnsolicitedLine(QStringView line)
{
    line = line.trimmed();
    return equalsUpper(line, QLatin1StringView("ACT ALERT")) || equalsUpper(line, QLatin1StringView("LP ALERT")) ||
           equalsUpper(line, QLatin1StringView("LV RESET"));
}

bool KLAnswerRule::isStatusLine(QStringView line)
{
    line = line.trimmed();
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

QString KLAnswerRule::withoutUnsolicited(QStringView answer, bool *removed)
{
    bool any = false;
    forEachLine(answer, [&](QStringView line) {
        any = isUnsolicitedLine(line);
        return any;
    });
    if (removed)
        *removed = any;
    if (!any)
        return answer.toString();
    QString out;
    out.reserve(answer.size());
    forEachLine(answer, [&](QStringView line) {
        if (!isUnsolicitedLine(line)) {
            if (!out.isEmpty())
                out += QLatin1Char('\r');
            out += line;
        }
        return false;
    });
    return out.trimmed();
}

bool KLAnswerRule::echoedIn(QStringView answer) const
{
    if (m_echo.isEmpty())
        return false;
    bool echoed = false;
    forEachLine(answer, [&](QStringView line) {
        echoed = line.compare(m_echo, Qt::CaseInsensitive) == 0;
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
    answer = answer.trimmed();
    switch (m_kind) {
    case Kind::adapterCommand: {
        // The adapter answers its own commands in words and numbers ("OK", "12.6V", its banner):
        // an answer made of ECU frames alone is a late answer to an earlier request. Beside the
        // adapter's own message, the echo of the command is no answer either.
        bool content = false, words = false;
        bool first = true;
        forEachLine(answer, [&](QStringView line) {
            const bool echo = first && !m_echo.isEmpty() && line.compare(m_echo, Qt::CaseInsensitive) == 0;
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
        bool status = false;
        forEachLine(answer, [&](QStringView line) { return status = isStatusLine(line); });
        return status || holdsServiceResponse(answer);
    }
    case Kind::canFrames: {
        // Frames from the expected identifier, or the adapter saying it heard none; never words
        // such as "OK", which answer adapter settings.
        if (answer.isEmpty())
            return !hadUnsolicited;
        bool status = false;
        forEachLine(answer, [&](QStringView line) { return status = isStatusLine(line); });
        return status || holdsFrameFromExpectedId(answer);
    }
    }
    return false;
}

bool KLAnswerRule::holdsServiceResponse(QStringView answer) const
{
    // Where a line holds the response depends on the adapter's formatting (no header; an 11-bit
    // or 29-bit header; a single or first frame's PCI; the "0:" of a headerless multi-frame line).
    bool found = false;
    QVarLengthArray<char16_t, 64> compact;
    forEachLine(answer, [&](QStringView line) {
        if (const qsizetype colon = line.indexOf(u':'); colon >= 0 && colon <= 2)
            line = line.sliced(colon + 1);
        compact.clear();
        for (QChar c : line) {
            if (c == u' ')
                continue;
            if (KLObdProtocol::hexDigitValue(c) < 0)
                return false; // not a frame
            compact.append(c.toUpper().unicode());
        }
        const QStringView hex(compact.constData(), compact.size());
        for (qsizetype at : {0, 3, 5, 7, 8, 10, 12}) {
            if (at >= hex.size())
                break;
            const QStringView rest = hex.sliced(at);
            if (rest.startsWith(m_positiveHex) || rest.startsWith(m_negativeHex)) {
                found = true;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool KLAnswerRule::holdsFrameFromExpectedId(QStringView answer) const
{
    const QList<KLRawCanFrame> frames = KLVagTp20Protocol::parseRawCanFrames(answer);
    for (const KLRawCanFrame &f : frames)
        if (f.canId == m_canId)
            return true;
    return false;
}
