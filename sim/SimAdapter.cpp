/*
 * Simulates a serial OBD adapter for clients on a local TCP port. Each client's bytes are buffered
 * and cut at carriage returns. Each line goes through handle, which logs it, applies scripts and
 * test overrides, and builds the echo and the framed answer from the AT or OBD handling backed by
 * m_engine and m_vag. deliver then sends the answer through timers that model delay, pieces,
 * prompt timing and busy time. A per-client answer serial makes timers left over from an
 * interrupted answer do nothing.
 */
#include "SimAdapter.h"

#include "IsoTp.h"

#include <QRegularExpression>
#include <QTimer>

namespace {
// Only digits and upper-case A to F pass, and an empty string passes; commands are upper-cased in
// handle before they get here.
bool isHex(const QString &s)
{
    for (QChar c : s)
        if (!c.isDigit() && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    return true;
}
} // namespace

KLSimAdapter::KLSimAdapter(QObject *parent)
    : QObject(parent), m_engine(std::make_unique<KLSimEngineEcu>()), m_vag(std::make_unique<KLSimVagBus>(*m_engine))
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &KLSimAdapter::onNewConnection);
}

KLSimAdapter::~KLSimAdapter()
{
    dropClients();
}

bool KLSimAdapter::listen(quint16 port)
{
    // Listens on localhost only. The port actually bound is recorded, so port 0 works and
    // acceptConnections can reopen the same port later.
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void KLSimAdapter::acceptConnections(bool accept)
{
    // Closing stops new connections but keeps the clients already connected.
    if (!accept)
        m_server.close();
    else if (!m_server.isListening())
        m_server.listen(QHostAddress::LocalHost, m_port);
}

void KLSimAdapter::dropClients()
{
    // std::exchange empties m_clients before the loop, and disconnecting this object stops the
    // disconnected handlers from running for these aborted sockets.
    for (auto &client : std::exchange(m_clients, {}))
        if (client->socket) {
            client->socket->disconnect(this);
            client->socket->abort();
            client->socket->deleteLater();
        }
}

void KLSimAdapter::broadcast(const QByteArray &bytes)
{
    for (const auto &c : m_clients)
        if (c->socket)
            c->socket->write(bytes);
}

void KLSimAdapter::script(const QString &command, const KLSimReply &reply)
{
    // Keys are stored upper-cased with spaces removed, the same form handle looks them up by, so
    // "01 0c" and "010C" share one script.
    m_scripts.insert(command.toUpper().remove(QLatin1Char(' ')), reply);
}

void KLSimAdapter::clearScripts()
{
    m_scripts.clear();
}

QStringList KLSimAdapter::commands() const
{
    QStringList out;
    for (const auto &line : m_log)
        out << line.command;
    return out;
}

void KLSimAdapter::onNewConnection()
{
    // The loop takes every connection that is pending at one signal.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto client = std::make_shared<Client>();
        client->socket = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_clients.push_back(client);
        // The handler keeps only a weak pointer, so a client removed from m_clients is neither
        // kept alive nor served.
        std::weak_ptr<Client> weak = client;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                onReadyRead(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Once m_clients lets go of the client, the pending timers hold only weak pointers and
            // find nothing when they fire.
            std::erase_if(m_clients, [socket](const auto &c) { return c->socket == socket; });
            socket->deleteLater();
        });
    }
}

void KLSimAdapter::onReadyRead(const std::shared_ptr<Client> &client)
{
    if (!client->socket)
        return;
    QByteArray bytes = client->socket->readAll();
    // While an answer runs and is not stalled, the first byte that is not a line feed interrupts
    // it. For example, "\n\nX\r" drops "\n\nX" and keeps "\r", which then repeats the last
    // command. While stalled, bytes are only queued.
    if (client->answering && !client->stalled) {
        // A character arriving while the adapter works stops it; that character is lost. Line
        // feeds after a command's carriage return are no characters to it.
        qsizetype first = 0;
        while (first < bytes.size() && bytes[first] == '\n')
            ++first;
        if (first < bytes.size()) {
            bytes.remove(0, first + 1);
            interrupt(client);
        }
    }
    client->input.append(bytes);
    processInput(client);
}

void KLSimAdapter::interrupt(const std::shared_ptr<Client> &client)
{
    ++m_interrupts;
    // Raising the serial turns every timer scheduled for the current answer stale, because each
    // one compares its own serial with this value.
    ++client->answer;
    client->answering = false;
    client->socket->write(framed({QStringLiteral("STOPPED")}, true));
}

void KLSimAdapter::processInput(const std::shared_ptr<Client> &client)
{
    // Lines are handled one at a time: the loop pauses while an answer runs and resumes from
    // finishAnswer. A line without its carriage return waits in input.
    while (!client->answering && client->socket) {
        const qsizetype cr = client->input.indexOf('\r');
        if (cr < 0)
            return;
        QByteArray line = client->input.left(cr);
        client->input.remove(0, cr + 1);
        // Line feeds are removed anywhere in the line, so "01\n0C" is taken as "010C".
        line.replace('\n', QByteArray());
        deliver(client, QString::fromLatin1(line));
    }
}

std::tuple<QByteArray, QByteArray, KLSimReply> KLSimAdapter::handle(const QString &line)
{
    QByteArray echo;
    // The echo is the line as received, not the repeated command it may stand for.
    if (m_settings.echo)
        echo = line.toLatin1() + '\r';
    // A bare carriage return repeats the last command, as an ELM327 does (clients in a hurry use it).
    const bool repeat = line.trimmed().isEmpty() && !m_lastCommand.isEmpty();
    const QString command = repeat ? m_lastCommand : line;
    // Only non-blank lines are remembered, so several bare returns in a row all repeat the same
    // command.
    if (!line.trimmed().isEmpty())
        m_lastCommand = line;

    m_log.append({m_clock.elapsed(), command});
    emit commandReceived(command);

    const QString normalized = command.toUpper().remove(QLatin1Char(' '));
    KLSimReply reply;
    QStringList lines;
    // Only a raw-frame or module request in this very command sets a listening time.
    m_listening.reset();
    if (normalized.isEmpty()) {
        // A bare carriage return with nothing to repeat gets the prompt only.
        reply.body = QString();
    } else {
        const auto scripted = m_scripts.constFind(normalized);
        if (scripted != m_scripts.constEnd())
            reply = *scripted;
        // The adapter still acts on the command (settings change) even when the answer is scripted.
        lines = answerLines(normalized);
    }
    // withholdPrompts and garbageAnswers override both scripts and computed answers, while any
    // setting change made by answerLines still stands.
    if (withholdPrompts)
        reply.prompt = false;
    if (!garbageAnswers.isEmpty())
        reply.body = garbageAnswers;
    // A body, scripted or forced, replaces the computed lines, split at carriage returns; an empty
    // body gives no lines. Only computed answers take listening times.
    if (reply.body)
        lines = reply.body->isEmpty() ? QStringList() : reply.body->split(QLatin1Char('\r'));
    else if (m_listening) {
        reply.delayMs += m_listening->delayMs;
        reply.promptDelayMs = m_listening->promptDelayMs;
    }
    // When the prompt is due after a listening time, framed leaves it out and sendPieces writes it
    // later.
    return {echo, framed(lines, reply.prompt && reply.promptDelayMs == 0), reply};
}

QByteArray KLSimAdapter::respond(const QString &line)
{
    // Gives the whole exchange at once, with no client, timers or the delivery options deliver
    // applies.
    const auto [echo, answer, reply] = handle(line);
    // At once: a prompt the adapter would give after its listening time comes right away.
    if (reply.prompt && reply.promptDelayMs > 0)
        return echo + answer + (answer.isEmpty() ? QByteArray() : QByteArray(m_settings.linefeeds ? "\r\n" : "\r")) + '>';
    return echo + answer;
}

void KLSimAdapter::deliver(const std::shared_ptr<Client> &client, const QString &command)
{
    const auto [echo, answer, reply] = handle(command);
    // A test may drop the clients while it hears of the command: then nobody is left to answer.
    if (mute || !client->socket || client->socket->state() != QAbstractSocket::ConnectedState)
        return;
    client->answering = true;
    const quint64 serial = ++client->answer;
    ++m_answers;
    KLSimReply how = reply;
    // Every lateEvery-th answer, counted across all clients, is stalled and delayed by
    // lateAnswerMs; with lateEvery 3, answers 3, 6 and 9 are late.
    if (lateEvery > 0 && lateAnswerMs > 0 && m_answers % lateEvery == 0) {
        how.stall = true;
        how.delayMs += lateAnswerMs;
    }
    QByteArray bytes = answer;
    if (!unsolicitedBeforeAnswers.isEmpty())
        bytes.prepend(framed({unsolicitedBeforeAnswers}, true));
    client->stalled = how.stall;
    // A stalled answer holds back the echo too. Because onReadyRead does not interrupt while
    // stalled, typed characters queue until the answer ends.
    if (how.stall)
        bytes.prepend(echo); // held back with the answer
    else
        client->socket->write(echo);
    std::weak_ptr<Client> weak = client;
    // The prompt delay is counted in this total, though the timer below waits only for the delay
    // plus latency.
    m_scheduledAnswerMs += how.delayMs + latencyMs + how.promptDelayMs;
    QTimer::singleShot(how.delayMs + latencyMs, Qt::PreciseTimer, this, [this, weak, serial, answer = bytes, reply = how] {
        if (auto c = weak.lock())
            sendPieces(c, serial, answer, reply);
    });
}

void KLSimAdapter::sendPieces(const std::shared_ptr<Client> &client, quint64 answer, QByteArray bytes,
                              const KLSimReply &reply)
{
    // A stale serial means the answer was interrupted, so nothing more is sent for it.
    if (!client->socket || client->answer != answer)
        return;
    // The first half is written, 5 bytes of 11 for example, and then the connection closes with no
    // prompt.
    if (reply.closeMidAnswer) {
        client->socket->write(bytes.left(bytes.size() / 2));
        client->socket->flush();
        client->socket->disconnectFromHost();
        return;
    }
    if (reply.pieceSize <= 0 || bytes.size() <= reply.pieceSize) {
        client->socket->write(bytes);
        if (reply.prompt && reply.promptDelayMs > 0) {
            // Still listening for frames: busy until the prompt, so a character now interrupts it.
            std::weak_ptr<Client> weak = client;
            // The prompt gets a line ending only if answer bytes came before it.
            const QByteArray prompt = QByteArray(bytes.isEmpty() ? "" : (m_settings.linefeeds ? "\r\n" : "\r")) + '>';
            QTimer::singleShot(reply.promptDelayMs, Qt::PreciseTimer, this, [this, weak, answer, prompt, reply] {
                auto c = weak.lock();
                if (!c || !c->socket || c->answer != answer)
                    return;
                c->socket->write(prompt);
                promptSent(c, answer, reply);
            });
            return;
        }
        promptSent(client, answer, reply);
        return;
    }
    // One piece is written and a timer sends the rest after pieceGapMs, so 20 bytes in pieces of 8
    // go out as 8, 8 and 4.
    client->socket->write(bytes.left(reply.pieceSize));
    client->socket->flush();
    bytes.remove(0, reply.pieceSize);
    std::weak_ptr<Client> weak = client;
    QTimer::singleShot(reply.pieceGapMs, this, [this, weak, answer, bytes, reply] {
        if (auto c = weak.lock())
            sendPieces(c, answer, bytes, reply);
    });
}

void KLSimAdapter::promptSent(const std::shared_ptr<Client> &client, quint64 answer, const KLSimReply &reply)
{
    if (!reply.prompt || reply.busyAfterPromptMs <= 0)
        return finishAnswer(client);
    // During busyAfterPromptMs, a character interrupts the answer, but queued lines wait until the
    // timer ends.
    client->stalled = false;
    std::weak_ptr<Client> weak = client;
    QTimer::singleShot(reply.busyAfterPromptMs, Qt::PreciseTimer, this, [this, weak, answer] {
        if (auto c = weak.lock(); c && c->socket && c->answer == answer)
            finishAnswer(c);
    });
}

void KLSimAdapter::finishAnswer(const std::shared_ptr<Client> &client)
{
    client->answering = false;
    client->stalled = false;
    processInput(client);
}

QByteArray KLSimAdapter::framed(const QStringList &lines, bool prompt) const
{
    // With ATL0, {"OK"} and a prompt give "OK\r\r>"; with no lines, only ">".
    const QByteArray eol = m_settings.linefeeds ? "\r\n" : "\r";
    QByteArray out;
    for (const QString &line : lines)
        out += linePrefix + line.toLatin1() + eol;
    if (prompt)
        out += (lines.isEmpty() ? QByteArray() : eol) + '>';
    return out;
}

QStringList KLSimAdapter::answerLines(const QString &cmd)
{
    // Anything that starts with neither AT nor ST is treated as an OBD request.
    if (cmd.startsWith(QLatin1String("AT")) || cmd.startsWith(QLatin1String("ST")))
        return atCommand(cmd);
    return obdRequest(cmd);
}

QStringList KLSimAdapter::atCommand(const QString &cmd)
{
    const QStringList ok{QStringLiteral("OK")};
    const QStringList unknown{QStringLiteral("?")};
    // M, V and CFC match the pattern and answer OK without changing any setting.
    static const QRegularExpression flag(QStringLiteral("^AT(E|L|S|H|CAF|M|V|CFC)([01])$"));

    if (cmd.startsWith(QLatin1String("ST"))) {
        if (stnIdentity.isEmpty())
            return unknown;
        if (cmd == QLatin1String("STI"))
            return {stnIdentity};
        if (cmd == QLatin1String("STFAC")) {
            m_settings.receiveFilter.reset(); // clears every filter, ATCRA's too
            return ok;
        }
        return unknown;
    }
    if (cmd == QLatin1String("ATZ") || cmd == QLatin1String("ATWS")) {
        // ATZ and ATWS also forget the protocol, so the next OBD request shows SEARCHING... again;
        // ATD resets only the settings.
        m_settings = Settings{};
        m_protocolFound = false;
        return {QString(), elmBanner};
    }
    if (cmd == QLatin1String("ATD")) {
        m_settings = Settings{};
        return ok;
    }
    if (cmd == QLatin1String("ATI"))
        return {elmBanner};
    if (cmd == QLatin1String("AT@1"))
        return {QStringLiteral("OBDII to RS232 Interpreter")};
    if (cmd == QLatin1String("ATRV"))
        return {batteryVoltage};
    if (cmd == QLatin1String("ATDP"))
        return {m_settings.protocol == 0 ? QStringLiteral("AUTO, ISO 15765-4 (CAN 11/500)")
                                         : QStringLiteral("ISO 15765-4 (CAN 11/500)")};
    if (cmd == QLatin1String("ATDPN"))
        return {m_settings.protocol == 0 ? QStringLiteral("A6") : QStringLiteral("6")};

    if (const auto m = flag.match(cmd); m.hasMatch()) {
        const bool on = m.captured(2) == QLatin1String("1");
        const QString what = m.captured(1);
        if (what == QLatin1String("E"))
            m_settings.echo = on;
        else if (what == QLatin1String("L"))
            m_settings.linefeeds = on;
        else if (what == QLatin1String("S"))
            m_settings.spaces = on;
        else if (what == QLatin1String("H"))
            m_settings.headers = on;
        else if (what == QLatin1String("CAF"))
            m_settings.autoFormat = on;
        return ok;
    }
    if (cmd.startsWith(QLatin1String("ATSH"))) {
        const QString id = cmd.mid(4);
        // Of 3, 6 or 8 hex digits only the last three are kept, so "18DA10F1" sets the header to
        // 0x0F1.
        if ((id.size() != 3 && id.size() != 6 && id.size() != 8) || !isHex(id))
            return unknown;
        m_settings.header = id.right(3).toUInt(nullptr, 16);
        return ok;
    }
    if (cmd.startsWith(QLatin1String("ATSP")) || cmd.startsWith(QLatin1String("ATTP"))) {
        QString p = cmd.mid(4);
        if (p.startsWith(QLatin1Char('A')))
            p = p.mid(1);
        // After an optional A, the protocol must be one hex digit. "ATSPA6" sets 6 and marks the
        // protocol as found, while "ATSP0" leaves it to be searched.
        if (p.size() != 1 || !isHex(p))
            return unknown;
        m_settings.protocol = p.toInt(nullptr, 16);
        m_protocolFound = m_settings.protocol != 0;
        return ok;
    }
    if (cmd == QLatin1String("ATCRA")) {
        m_settings.receiveFilter.reset();
        return ok;
    }
    if (cmd.startsWith(QLatin1String("ATCRA")) && cmd.size() == 8 && isHex(cmd.mid(5))) {
        m_settings.receiveFilter = cmd.mid(5).toUInt(nullptr, 16);
        return ok;
    }
    if (cmd.startsWith(QLatin1String("ATST")) && cmd.size() == 6 && isHex(cmd.mid(4))) {
        // hh x 4 ms; 00 is the default again
        const int hh = cmd.mid(4).toInt(nullptr, 16);
        // ATST19 gives 0x19 × 4 = 100 ms, and ATST00 gives 0x32 × 4 = 200 ms.
        m_settings.listenMs = (hh == 0 ? 0x32 : hh) * 4;
        return ok;
    }
    if (cmd.startsWith(QLatin1String("ATAT")) && cmd.size() == 5)
        return ok;
    if (cmd == QLatin1String("ATAL") || cmd == QLatin1String("ATNL") || cmd == QLatin1String("ATPC"))
        return ok;
    return unknown;
}

QStringList KLSimAdapter::obdRequest(const QString &line)
{
    if (!m_settings.autoFormat)
        return rawFrameLines(line);
    // One more hex digit after the request ("010C1", 1 to F) is the number of answers to wait
    // for: with one ECU behind the adapter it changes nothing but the wait.
    const bool responseCount = line.size() % 2 != 0 && line.size() >= 3 && line.back() != QLatin1Char('0');
    const QString cmd = responseCount ? line.chopped(1) : line;
    if (cmd.size() % 2 != 0 || !isHex(line))
        return {QStringLiteral("?")};
    const QByteArray request = QByteArray::fromHex(cmd.toLatin1());

    QStringList lines;
    if (!m_protocolFound) {
        // This is shown only on the first OBD request while the protocol is unknown.
        lines << QStringLiteral("SEARCHING...");
        m_protocolFound = true;
    }
    // Requests to 0x7DF or to the engine's request id go to m_vag first, then to m_engine. Any
    // other header is always answered through moduleUdsLines.
    const bool toEngine = m_settings.header == 0x7DF || m_settings.header == m_engine->requestId();
    if (!toEngine)
        if (const std::optional<QStringList> unit = moduleUdsLines(request))
            return lines + *unit;
    std::optional<QByteArray> payload;
    if (toEngine) {
        payload = m_vag->engineRequest(request);
        if (!payload)
            payload = m_engine->handle(request);
    }
    // A missing or empty payload, or a reply id the receive filter rejects, reads as NO DATA.
    if (!payload || payload->isEmpty() || !passesFilter(m_engine->replyId())) {
        lines << QStringLiteral("NO DATA");
        return lines;
    }
    return lines + isoTpLines(*payload, m_engine->replyId());
}

QStringList KLSimAdapter::isoTpLines(const QByteArray &payload, quint32 replyId) const
{
    QStringList lines;
    const QList<KLSimFrame> frames = klSimIsoTpFrames(payload);
    const QString sep = m_settings.spaces ? QStringLiteral(" ") : QString();
    const QString idText = QStringLiteral("%1").arg(replyId, 3, 16, QLatin1Char('0')).toUpper();
    // With headers on, each frame is printed with the reply id: all 8 bytes under ATCAF0, only the
    // used bytes otherwise. A single frame loses its length byte.
    if (m_settings.headers) {
        for (const auto &f : frames)
            lines << idText + sep + hexBytes(f.data, m_settings.autoFormat ? f.usedBytes : 8);
    } else if (!m_settings.autoFormat) {
        for (const auto &f : frames)
            lines << hexBytes(f.data, 8);
    } else if (frames.size() == 1) {
        lines << hexBytes(frames.first().data.mid(1), frames.first().usedBytes - 1);
    } else {
        // A 20-byte payload prints "014", then "0:" with 6 bytes, then "1:" and "2:" with 7 bytes
        // each.
        lines << QStringLiteral("%1").arg(payload.size(), 3, 16, QLatin1Char('0')).toUpper();
        for (int i = 0; i < frames.size(); ++i) {
            const QByteArray body = frames[i].data.mid(i == 0 ? 2 : 1);
            lines << QStringLiteral("%1:").arg(i & 0xF, 0, 16).toUpper() + QStringLiteral(" ") +
                         hexBytes(body, int(body.size()));
        }
    }
    return lines;
}

QString KLSimAdapter::hexBytes(const QByteArray &bytes, int count) const
{
    QStringList parts;
    // Printing stops at the end of the array even when count is larger.
    for (int i = 0; i < count && i < bytes.size(); ++i)
        parts << QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(m_settings.spaces ? QStringLiteral(" ") : QString());
}

// ---- raw CAN mode and the VAG units ----------------------------------------------------------

QStringList KLSimAdapter::rawFrameLines(const QString &cmd)
{
    // One CAN frame of up to 8 data bytes to the header identifier.
    if (cmd.size() % 2 != 0 || cmd.size() > 16 || !isHex(cmd))
        return {QStringLiteral("?")};
    // m_vag gets the frame sent to the current header and returns the frames heard. Each frame is
    // filtered and printed with its id when headers are on.
    const QList<KLSimCanFrame> heard = m_vag->rawFrame(m_settings.header, QByteArray::fromHex(cmd.toLatin1()));
    QStringList lines;
    const QString sep = m_settings.spaces ? QStringLiteral(" ") : QString();
    for (const KLSimCanFrame &f : heard) {
        if (!passesFilter(f.id))
            continue;
        const QString data = hexBytes(f.data, int(f.data.size()));
        lines << (m_settings.headers ? QStringLiteral("%1").arg(f.id, 3, 16, QLatin1Char('0')).toUpper() + sep + data : data);
    }
    if (lines.isEmpty()) {
        // Nothing heard within the listening time.
        m_listening = Listening{m_settings.listenMs, 0};
        return {QStringLiteral("NO DATA")};
    }
    // Heard frames arrive after m_vag's latency, and the prompt follows after the listening time.
    m_listening = Listening{m_vag->latencyMs, m_settings.listenMs};
    return lines;
}

std::optional<QStringList> KLSimAdapter::moduleUdsLines(const QByteArray &request)
{
    const auto answer = m_vag->udsRequest(m_settings.header, request);
    // A missing, empty or filtered-out answer reads as NO DATA after the listening time.
    if (!answer || answer->second.isEmpty() || !passesFilter(answer->first)) {
        m_listening = Listening{m_settings.listenMs, 0};
        return QStringList{QStringLiteral("NO DATA")};
    }
    m_listening = Listening{m_vag->latencyMs, m_settings.listenMs};
    return isoTpLines(answer->second, answer->first);
}
