/*
 * Runs the adapter start-up as a KLVciTransport coroutine. It sends each init command in turn,
 * takes the banner from the ATZ answer and the STN version from the STI answer, and stores both on
 * the transport. It then reads the battery voltage and checks the bus with 0100. After every await
 * it compares the link generation and returns the partial result if the link has ended.
 */
#include "link/AdapterInit.h"

#include "link/ObdProtocol.h"
#include "link/VciTransport.h"

#include <QRegularExpression>

namespace {
// Trims only spaces and tabs, keeping any other character. Example: "  ELM327 v1.5\t" becomes
// "ELM327 v1.5".
QString trimSpacesAndTabs(QString text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == QLatin1Char(' ') || text[begin] == QLatin1Char('\t')))
        ++begin;
    while (end > begin && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(begin, end - begin);
}

// The adapter echoes until "ATE0" goes out, and "ATZ" and "STI" go out before it: an echoed
// first line is the command, not part of the answer.
QStringList linesWithoutEcho(const QString &answer, QLatin1String command)
{
    // Splits on each CR or LF, so "\r\n" leaves an empty line in between. The echo is matched
    // without regard to case.
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    QStringList lines = answer.split(lineEnds);
    if (!lines.isEmpty() && trimSpacesAndTabs(lines.first()).compare(command, Qt::CaseInsensitive) == 0)
        lines.removeFirst();
    return lines;
}

// The reset answer can start with empty lines; the banner line comes last.
QString bannerFrom(const QString &answer)
{
    // Keeps the last non-empty line. Example: "ATZ\r\r\rELM327 v1.5" gives "ELM327 v1.5".
    QString banner;
    for (const QString &piece : linesWithoutEcho(answer, QLatin1String("ATZ"))) {
        const QString line = trimSpacesAndTabs(piece);
        if (!line.isEmpty())
            banner = line;
    }
    return banner;
}

QString stnFrom(const QString &answer)
{
    // Joins an answer of several lines into one string, with spaces between the lines.
    return trimSpacesAndTabs(linesWithoutEcho(answer, QLatin1String("STI")).join(QLatin1Char(' ')));
}
} // namespace

QCoro::Task<KLAdapterInitResult> KLVciTransport::runAdapterInitSequence()
{
    // A sequence whose link ended (dropped, replaced, or the transport going away) stops there.
    const quint64 generation = m_linkGeneration;
    auto ended = [this, generation] { return m_linkGeneration != generation; };
    // The banner starts as "ELM327", the voltage as unknown and busOk as false; each is replaced
    // only by a usable answer.
    KLAdapterInitResult result{QStringLiteral("ELM327"), QString(), std::nullopt, false};

    for (const auto &entry : KLObdProtocol::initCommands) {
        const QString cmd = QString::fromLatin1(entry.cmd);
        const QString answer = co_await sendCommand(cmd, entry.timeout, true, generation);
        if (ended())
            co_return result;
        // An empty answer is skipped and the remaining init commands still go out.
        if (answer.isEmpty())
            continue;
        if (cmd == QLatin1String("ATZ")) {
            const QString banner = bannerFrom(answer);
            if (!banner.isEmpty())
                result.banner = banner;
        } else if (cmd == QLatin1String("STI") && !answer.contains(QLatin1Char('?'))) {
            result.stn = stnFrom(answer);
        }
    }
    // These are stored before the voltage and bus queries, so they are kept even if the link ends
    // during those queries.
    m_adapterBanner = result.banner;
    m_stnVersion = result.stn;

    const QString volts = co_await sendCommand(QString(KLObdProtocol::cmdBatteryVoltage), 1.0, true, generation);
    if (ended())
        co_return result;
    result.voltage = KLObdProtocol::decodeBatteryVoltage(volts);

    const QString bus = co_await sendCommand(QStringLiteral("0100"), 2.0, true, generation);
    if (ended())
        co_return result;
    const KLObdProtocol::Bytes payload = KLObdProtocol::extractIsoTpPayload(bus, u"7E8");
    // Example: a 7E8 payload of 41 00 followed by the bitmask bytes sets busOk. An answer with no
    // 7E8 payload gives fewer than two bytes and leaves busOk false.
    result.busOk = payload.size() >= 2 && payload[0] == 0x41 && payload[1] == 0x00;
    co_return result;
}
