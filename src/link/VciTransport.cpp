#include "link/VciTransport.h"

#include "link/BleLink.h"
#include "link/BleProfiles.h"
#include "link/Link.h"
#include "link/ObdProtocol.h"
#include "link/QtBleCentral.h"
#include "link/TcpLink.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The adapter's own messages of an answer, without the echo beside them.
QString unsolicitedPart(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (KLAnswerRule::isUnsolicitedLine(line))
            lines << line.trimmed();
    return lines.join(QLatin1Char('\r'));
}

int toMilliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ms = std::round(seconds * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}
} // namespace

KLVciTransport::KLVciTransport(std::unique_ptr<KLBleCentral> central, QObject *parent,
                               std::shared_ptr<KLTimeSource> time)
    : QObject(parent), m_central(central ? central.release() : new KLQtBleCentral),
      m_time(time ? std::move(time) : KLTimeSource::system())
{
    m_central->setParent(this);
    connect(m_central, &KLBleCentral::stateChanged, this, &KLVciTransport::onBleState);
    connect(m_central, &KLBleCentral::advertisementReceived, this, &KLVciTransport::onAdvertisement);

    m_deadline = m_time->createTimer([this] { onDeadline(); });
    m_sendWait = m_time->createTimer([this] {
        if (m_exchange && m_exchange->phase == Exchange::Phase::writing)
            beginAnswerWait();
    });
    m_promptWait = m_time->createTimer([this] {
        // The late prompt did not come in time: the adapter gets the next command anyway. Should it
        // come after all, it still closes its own exchange.
        m_adapterMute = true;
        if (m_exchange && m_exchange->phase == Exchange::Phase::settling)
            writeCommand();
    });
    m_connectWait = m_time->createTimer([this] {
        if (!m_connect)
            return;
        if (m_connect->kind == KLTransportKind::ble)
            failConnect(KLVciError::bleConnectTimeout,
                        QStringLiteral("BLE connection timed out (12s) \u2014 verify adapter is powered"));
        else
            failConnect(KLVciError::wifiConnectFailed, QStringLiteral("Wi-Fi TCP timeout (%1)").arg(m_connect->target));
    });
}

KLVciTransport::~KLVciTransport()
{
    m_destroying = true;
    // Nobody hears from a transport that is going away.
    blockSignals(true);
    // The link ends here: a sequence resumed below sees that before it could ask for more.
    ++m_linkGeneration;
    // Whoever still waits gets the answer of a gone transport: "" or a cancelled connect.
    auto jobs = std::exchange(m_jobs, {});
    for (auto &job : jobs)
        abandon(job);
    disconnectInternal(false, QStringLiteral("Disconnected"));
    m_central->disconnect(this);
}

bool KLVciTransport::isConnected() const
{
    return m_transportKind != KLTransportKind::none && m_link && m_link->isOpen();
}

// ---- job queue -------------------------------------------------------------------------------

void KLVciTransport::abandon(Job &job)
{
    if (job.exchange)
        job.exchange->resolve({});
    else
        job.abandon();
}

void KLVciTransport::enqueue(Job job)
{
    if (m_destroying) {
        abandon(job);
        return;
    }
    if (m_busy || m_pumping || !m_jobs.empty()) {
        m_jobs.push_back(std::move(job));
        pump();
        return;
    }
    // Nothing runs and nothing waits: the job starts at once, not by way of the queue.
    m_pumping = true;
    startJob(job);
    m_pumping = false;
    pump();
}

void KLVciTransport::pump()
{
    // Iterative on purpose: a job that ends at once (no link) must not recurse into the next.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_busy && !m_jobs.empty()) {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        startJob(job);
    }
    m_pumping = false;
}

void KLVciTransport::startJob(Job &job)
{
    m_busy = true;
    if (job.exchange)
        startExchange(job.exchange);
    else
        job.start();
}

// ---- command exchange ------------------------------------------------------------------------

void KLVciTransport::Exchange::resolve(KLAnswer answer)
{
    if (result)
        return;
    result = std::move(answer);
    if (auto h = std::exchange(waiter, {}))
        h.resume();
}

std::shared_ptr<KLVciTransport::Exchange> KLVciTransport::newExchange(QString command, double timeoutSeconds,
                                                                      bool logTraffic, std::optional<quint64> onLink,
                                                                      const KLAnswerRule *rule)
{
    const Prepared &prepared = prepare(command);
    auto exchange = std::make_shared<Exchange>(std::move(command), prepared.line, rule ? *rule : prepared.rule);
    exchange->timeoutMs = toMilliseconds(timeoutSeconds);
    exchange->logTraffic = logTraffic;
    exchange->onLink = onLink;
    enqueue({Job::Kind::exchange, exchange, {}, {}});
    return exchange;
}

const KLVciTransport::Prepared &KLVciTransport::prepare(const QString &command)
{
    for (const std::optional<Prepared> &p : m_prepared) {
        // Mostly the very same text (a literal) comes again.
        if (p && p->command.size() == command.size() &&
            (p->command.constData() == command.constData() ||
             std::equal(command.begin(), command.end(), p->command.begin())))
            return *p;
    }
    std::optional<Prepared> &slot = m_prepared[m_nextPrepared];
    m_nextPrepared = (m_nextPrepared + 1) % m_prepared.size();
    QString line = command.trimmed();
    KLAnswerRule rule = KLAnswerRule::forCommand(line);
    return slot.emplace(Prepared{command, std::move(line), std::move(rule)});
}

// Both await the exchange directly: one coroutine frame per command, not two.
QCoro::Task<QString> KLVciTransport::sendCommand(QString command, double timeoutSeconds, bool logTraffic,
                                                 std::optional<quint64> onLink)
{
    const auto exchange = newExchange(std::move(command), timeoutSeconds, logTraffic, onLink, nullptr);
    co_return (co_await Exchange::Awaiter{exchange.get()}).text;
}

QCoro::Task<KLAnswer> KLVciTransport::exchange(QString command, double timeoutSeconds, bool logTraffic,
                                               std::optional<quint64> onLink, std::optional<KLAnswerRule> rule)
{
    const auto exchange = newExchange(std::move(command), timeoutSeconds, logTraffic, onLink, rule ? &*rule : nullptr);
    co_return co_await Exchange::Awaiter{exchange.get()};
}

void KLVciTransport::startExchange(const std::shared_ptr<Exchange> &exchange)
{
    auto endUnsent = [&] {
        m_busy = false;
        exchange->resolve({});
    };
    if (!isConnected() || (exchange->onLink && *exchange->onLink != m_linkGeneration))
        return endUnsent();
    for (QChar c : exchange->line)
        if (c.unicode() > 0x7F)
            return endUnsent();

    m_exchange = exchange;
    forgetExpiredOwed();
    if (!isPromptOwed())
        return writeCommand();
    exchange->phase = Exchange::Phase::settling;
    m_promptWait->start(owedPromptWaitMs);
    // A late prompt may be in the buffer already.
    takeReceivedBytes();
}

void KLVciTransport::writeCommand()
{
    m_promptWait->stop();
    // Whatever came before this command without a prompt (unsolicited output, a late answer still
    // on its way) is not its answer; a STOPPED among it still tells which write stopped the adapter.
    if (!m_rxBuffer.isEmpty()) {
        if (!m_owed.empty() && KLAnswerRule::isStopped(KLObdProtocol::answerText(m_rxBuffer)))
            markStopped(m_exchange.get());
        m_rxBuffer.clear();
    }
    Exchange &exchange = *m_exchange;
    if (exchange.logTraffic) {
        log(QStringLiteral("TX"), exchange.command);
        if (m_exchange.get() != &exchange)
            return; // a receiver called directly tore the link down
    }

    exchange.phase = Exchange::Phase::writing;
    const QString &line = exchange.line;
    m_wire.resize(line.size() + 1);
    char *out = m_wire.data();
    for (QChar c : line)
        *out++ = char(c.unicode());
    *out = '\r';
    const bool left = m_link->write(m_wire);
    if (m_exchange.get() != &exchange)
        return; // the link ended while writing, and the exchange with it
    if (left)
        beginAnswerWait();
    else
        m_sendWait->start(sendWaitMs);
}

void KLVciTransport::beginAnswerWait()
{
    m_sendWait->stop();
    m_exchange->phase = Exchange::Phase::awaiting;
    // Most answers come long before their deadline, so the timer is not restarted for each
    // exchange: it only has to fire no later than this deadline (see onDeadline()).
    const qint64 now = m_time->elapsedMs();
    m_deadlineAt = now + m_exchange->timeoutMs;
    if (!m_deadline->isActive() || m_deadlineTimerAt > m_deadlineAt) {
        m_deadline->start(m_exchange->timeoutMs);
        m_deadlineTimerAt = m_deadlineAt;
    }
    takeReceivedBytes();
}

void KLVciTransport::onDeadline()
{
    if (!m_exchange || m_exchange->phase != Exchange::Phase::awaiting)
        return;
    const qint64 left = m_deadlineAt - m_time->elapsedMs();
    if (left > 0) {
        m_deadline->start(int(left));
        m_deadlineTimerAt = m_deadlineAt;
        return;
    }
    completeExchange();
}

void KLVciTransport::onBytes(const QByteArray &bytes)
{
    m_receivedByteCount += quint64(bytes.size());
    if (!bytes.isEmpty())
        m_adapterMute = false;
    appendBounded(m_rxBuffer, bytes);
    takeReceivedBytes();
}

void KLVciTransport::takeReceivedBytes()
{
    // Each prompt ends one answer. While an exchange is being written, what comes waits for it.
    while (!m_rxBuffer.isEmpty()) {
        Exchange *exchange = m_exchange.get();
        const bool awaiting = exchange && exchange->phase == Exchange::Phase::awaiting;
        if (!awaiting && m_owed.empty())
            return; // nobody's answer: the next write drops it
        if (exchange && exchange->phase == Exchange::Phase::writing)
            return;
        const qsizetype prompt = m_rxBuffer.indexOf('>');
        if (prompt < 0) {
            if (awaiting) {
                appendBounded(exchange->answer, m_rxBuffer);
                m_rxBuffer.clear();
            }
            return;
        }
        // The segment leaves the buffer before it is handled: handling it may end the exchange,
        // and the next one starts on an empty buffer. Mostly the prompt ends what came, and the
        // bytes are only moved.
        const QByteArray received = std::exchange(m_rxBuffer, {});
        if (prompt + 1 < received.size())
            m_rxBuffer = received.sliced(prompt + 1);
        QByteArray joined;
        QByteArrayView segment = QByteArrayView(received).first(prompt);
        if (awaiting && !exchange->answer.isEmpty()) {
            appendBounded(exchange->answer, received.first(prompt));
            joined = std::exchange(exchange->answer, {});
            segment = joined;
        }
        if (!takeSegment(segment))
            return;
    }
}

bool KLVciTransport::takeSegment(QByteArrayView bytes)
{
    const std::shared_ptr<Exchange> exchange = m_exchange;
    const bool awaiting = exchange && exchange->phase == Exchange::Phase::awaiting;
    auto stillHere = [&] { return m_exchange == exchange; };

    const QString text = KLObdProtocol::answerText(bytes);
    bool unsolicited = false;
    QString own = KLAnswerRule::withoutUnsolicited(text, &unsolicited);
    const bool echoOnly = unsolicited && exchange && exchange->rule.isEchoOnly(own);
    if (unsolicited && (own.isEmpty() || echoOnly)) {
        // The adapter's own message with its own prompt (after the echo of the command it came
        // before): no exchange's answer, no exchange's prompt.
        if (exchange)
            reportSetAside(echoOnly ? unsolicitedPart(text) : text, exchange->command, exchange->logTraffic);
        else
            reportSetAside(text, m_owed.front().command, m_owed.front().logTraffic);
        return stillHere();
    }

    forgetExpiredOwed();
    const bool stopped = KLAnswerRule::isStopped(own);
    if (stopped)
        markStopped(exchange.get());

    if (!m_owed.empty()) {
        // The oldest exchange still waiting for its prompt gets this one, unless the answer can
        // only be the current command's: then the adapter has answered everything before it, and
        // the prompts still owed were lost. What was left of a command that stopped the adapter is
        // answered next, whatever its rule makes of that answer.
        const bool current = awaiting && !stopped && exchange->rule.accepts(own, unsolicited);
        const Owed &oldest = m_owed.front();
        if (current && ((!oldest.stoppedAdapter && !oldest.rule.accepts(own, unsolicited)) ||
                        (exchange->rule.echoedIn(own) && !oldest.rule.echoedIn(own)))) {
            m_owed.clear();
            exchange->gotPrompt = true;
            completeExchange(std::move(own));
            return false;
        }
        const Owed late = std::move(m_owed.front());
        m_owed.pop_front();
        // Only the last prompt owed may have been this exchange's own after all, and not when what
        // was left of that command is known to be answered.
        if (current && m_owed.empty() && !late.stoppedAdapter)
            exchange->claimedByOwed = own;
        ++m_latePrompts;
        if (!text.isEmpty())
            reportSetAside(text, late.command, late.logTraffic, true);
        if (!stillHere())
            return false;
        if (exchange && exchange->phase == Exchange::Phase::settling && !isPromptOwed()) {
            writeCommand();
            return false;
        }
        return true;
    }

    if (!awaiting)
        return true; // not reached: nothing is owed and no exchange waits
    if (stopped) {
        // Cut short on an exchange no longer owed anything: what is left of the current command
        // still follows.
        reportSetAside(text, exchange->command, exchange->logTraffic);
        return stillHere();
    }
    if (exchange->rule.accepts(own, unsolicited)) {
        exchange->gotPrompt = true;
        completeExchange(std::move(own));
        return false;
    }
    // Its prompt, with something that is not its answer: the exchange owes nothing any more, and
    // waits on within its deadline in case its own answer still follows.
    exchange->gotPrompt = true;
    reportSetAside(text, exchange->command, exchange->logTraffic);
    return stillHere();
}

// A write that reached the adapter while it still worked stopped it, and lost its first character.
// The STOPPED ends the oldest answer still owed (the one cut short; the current command's own when
// none is), and belongs to the write that came right after that answer's command: the current
// one's when that answer is the only one owed, else the next late one's.
void KLVciTransport::markStopped(Exchange *current)
{
    forgetExpiredOwed();
    if (m_owed.size() >= 2)
        m_owed[1].stoppedAdapter = true;
    else if (current && (current->phase == Exchange::Phase::writing || current->phase == Exchange::Phase::awaiting))
        current->interrupted = true;
}

void KLVciTransport::forgetExpiredOwed()
{
    if (m_owed.empty())
        return;
    const qint64 now = m_time->elapsedMs();
    while (!m_owed.empty() && m_owed.front().expiresAt <= now)
        m_owed.pop_front();
}

void KLVciTransport::reportSetAside(const QString &text, const QString &command, bool logged, bool late)
{
    emit setAside(text.isEmpty() ? QStringLiteral("(empty)") : consoleLine(text), command.trimmed(), late, logged);
}

QString KLVciTransport::consoleLine(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c <= u'\r' && (c == u'\r' || c == u'\n'); }))
        return text;
    QString line;
    line.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i; // an adapter with line feeds on ends its lines with both
            line += QStringLiteral(" | ");
        } else {
            line += c;
        }
    }
    return line;
}

void KLVciTransport::completeExchange(std::optional<QString> accepted)
{
    const auto exchange = std::exchange(m_exchange, nullptr);
    m_sendWait->stop();
    m_promptWait->stop();

    const bool written = exchange->phase == Exchange::Phase::writing || exchange->phase == Exchange::Phase::awaiting;
    if (!accepted && !exchange->gotPrompt && exchange->claimedByOwed && exchange->answer.isEmpty()) {
        // Nothing came after the answer an earlier exchange took: that exchange's prompt was lost,
        // the answer was this one's, and nothing before it is owed any more.
        accepted = std::move(exchange->claimedByOwed);
        exchange->gotPrompt = true;
        exchange->claimed = true;
        m_owed.clear();
        if (m_latePrompts > 0)
            --m_latePrompts;
    }
    QString text;
    if (accepted) {
        text = std::move(*accepted);
    } else if (!exchange->answer.isEmpty()) {
        // Cut off by the deadline or the link: what came since the last prompt still counts when
        // it is the command's own (an adapter that never sends its prompt answers this way). A
        // STOPPED never does: it tells which write stopped the adapter.
        const QString raw = KLObdProtocol::answerText(exchange->answer);
        bool unsolicited = false;
        QString own = KLAnswerRule::withoutUnsolicited(raw, &unsolicited);
        const bool stopped = KLAnswerRule::isStopped(own);
        if (stopped)
            markStopped(exchange.get());
        if (!stopped && exchange->rule.accepts(own, unsolicited))
            text = std::move(own);
        else if (written && !raw.isEmpty())
            reportSetAside(raw, exchange->command, exchange->logTraffic);
    }
    // Still working, or its answer is on the way: its prompt is owed, and the next command waits
    // for it (unless the adapter has gone mute).
    if (written && !exchange->gotPrompt && isConnected())
        m_owed.push_back({exchange->command, exchange->rule, m_time->elapsedMs() + latePromptHorizonMs,
                          exchange->logTraffic, exchange->interrupted});
    if (exchange->logTraffic && written)
        log(QStringLiteral("RX"), text.isEmpty() ? QStringLiteral("(timeout)") : consoleLine(text));
    if (written && exchange->interrupted && isConnected() && mayResend(*exchange, text)) {
        if (exchange->logTraffic)
            log(QStringLiteral("SYS"), QStringLiteral("Adapter was busy (STOPPED): ") + exchange->command.trimmed() +
                                           QStringLiteral(" sent again"));
        // Its turn is not over: nothing else goes to the adapter before the command itself. A
        // receiver of the line above may have ended the link: then it ends unsent.
        exchange->phase = Exchange::Phase::queued;
        exchange->gotPrompt = false;
        exchange->interrupted = false;
        exchange->answer.clear();
        exchange->claimedByOwed.reset();
        exchange->claimed = false;
        ++exchange->resends;
        ++m_resentCount;
        startExchange(exchange);
        if (!m_busy)
            pump(); // the link it must go on has ended
        return;
    }
    const bool interrupted = written && exchange->interrupted && !exchange->rule.showsCarriedOut(text);
    m_busy = false;
    exchange->resolve({text, exchange->gotPrompt, written ? std::exchange(m_latePrompts, 0) : 0, interrupted,
                       exchange->claimed});
    pump();
}

bool KLVciTransport::mayResend(const Exchange &exchange, const QString &answer) const
{
    // Only once the adapter is ready again: what was left of the command got its own prompt. An
    // answer taken over from an earlier command's output says nothing of what became of it.
    if (!exchange.gotPrompt || exchange.claimed || exchange.resends >= maxResends ||
        exchange.rule.showsCarriedOut(answer))
        return false;
    switch (exchange.rule.resend()) {
    case KLAnswerRule::Resend::ifNotCarriedOut:
        return true;
    case KLAnswerRule::Resend::ifRefused:
        return KLAnswerRule::isRefusal(answer);
    case KLAnswerRule::Resend::never:
        return false;
    }
    return false;
}

// ---- Wi-Fi connect ---------------------------------------------------------------------------

QCoro::Task<KLConnectResult> KLVciTransport::connectWifi(QString host, quint16 port)
{
    auto attempt = std::make_shared<Connect>();
    const KLPending<KLConnectResult> result = attempt->result;
    enqueue({Job::Kind::connect, nullptr, [this, attempt, host, port] { startWifiConnect(attempt, host, port); },
             [attempt] { attempt->result.resolve(cancelledConnect(KLTransportKind::wifi)); }});
    co_return co_await result;
}

KLConnectResult KLVciTransport::cancelledConnect(KLTransportKind kind)
{
    return KLConnectResult::failure(kind == KLTransportKind::ble ? KLVciError::bleSetupFailed
                                                                 : KLVciError::wifiConnectFailed,
                                    QStringLiteral("Connection cancelled"));
}

void KLVciTransport::startWifiConnect(const std::shared_ptr<Connect> &attempt, const QString &host, quint16 port)
{
    disconnectInternal(false, QStringLiteral("Disconnected"));

    m_connect = attempt;
    // Port 0 is no endpoint a socket can reach.
    if (port == 0)
        return completeConnect(KLConnectResult::failure(KLVciError::invalidTcpPort,
                                                        QStringLiteral("Invalid TCP port %1").arg(port)));

    attempt->target = host + QLatin1Char(':') + QString::number(port);
    auto *link = new KLTcpLink(this);
    adoptLink(link);
    connect(link, &KLTcpLink::connected, this, [this, link] {
        if (link != m_link || !m_connect)
            return;
        m_transportKind = KLTransportKind::wifi;
        m_connectedDeviceName = QStringLiteral("Wi-Fi ") + m_connect->target;
        log(QStringLiteral("SYS"), QStringLiteral("Wi-Fi TCP ready: ") + m_connect->target);
        completeConnect(KLConnectResult::success(m_connectedDeviceName));
    });
    connect(link, &KLTcpLink::connectFailed, this, [this, link](const QString &reason) {
        if (link != m_link || !m_connect)
            return;
        failConnect(KLVciError::wifiConnectFailed,
                    reason.isEmpty() ? QStringLiteral("Wi-Fi TCP timeout (%1)").arg(m_connect->target) : reason);
    });

    log(QStringLiteral("SYS"), QStringLiteral("Connecting Wi-Fi TCP -> ") + attempt->target);
    m_connectWait->start(wifiConnectWaitMs);
    link->connectToHost(host, port, wifiConnectTimeoutMs);
}

QCoro::Task<KLConnectResult> KLVciTransport::connectLinkForTesting(std::unique_ptr<KLLink> link)
{
    auto attempt = std::make_shared<Connect>();
    const KLPending<KLConnectResult> result = attempt->result;
    KLLink *adopted = link.release();
    adopted->setParent(this);
    enqueue({Job::Kind::connect, nullptr,
             [this, attempt, adopted] {
                 disconnectInternal(false, QStringLiteral("Disconnected"));
                 m_connect = attempt;
                 attempt->target = QStringLiteral("test link");
                 adoptLink(adopted);
                 m_transportKind = KLTransportKind::wifi;
                 m_connectedDeviceName = QStringLiteral("Test link");
                 completeConnect(KLConnectResult::success(m_connectedDeviceName));
             },
             [attempt, adopted] {
                 delete adopted;
                 attempt->result.resolve(cancelledConnect(KLTransportKind::wifi));
             }});
    co_return co_await result;
}

void KLVciTransport::failConnect(int code, const QString &text)
{
    dropLink();
    completeConnect(KLConnectResult::failure(code, text));
}

void KLVciTransport::completeConnect(KLConnectResult result)
{
    m_connectWait->stop();
    const auto attempt = std::exchange(m_connect, nullptr);
    m_busy = false;
    attempt->result.resolve(std::move(result));
    pump();
}

// ---- BLE state, scan and connect ------------------------------------------------------------

void KLVciTransport::onBleState(KLBleCentral::State state)
{
    m_bleStateText = KLBleProfiles::stateText(state);
    emit bluetoothStateChanged(m_bleStateText, KLBleProfiles::isPoweredOn(state));
}

void KLVciTransport::startBleScan()
{
    if (!KLBleProfiles::isPoweredOn(m_central->state())) {
        log(QStringLiteral("SYS"), QStringLiteral("Bluetooth is not powered on (") + m_bleStateText + QLatin1Char(')'));
        return;
    }
    m_peripherals.clear();
    m_deviceMap.clear();
    m_deviceOrder.clear();
    m_isScanning = true;
    m_central->startScan();
    log(QStringLiteral("SYS"), QStringLiteral("BLE scan started (targeting vLinker MC+ 18F0/FFF0/FFE0 & ELM327)"));
    emitDevices();
}

void KLVciTransport::stopBleScan()
{
    m_central->stopScan();
    m_isScanning = false;
}

void KLVciTransport::onAdvertisement(const KLBleAdvert &advert)
{
    const auto device = KLBleProfiles::deviceFromAdvert(advert);
    if (!device)
        return;
    if (!m_deviceMap.contains(advert.id))
        m_deviceOrder.append(advert.id);
    m_peripherals.insert(advert.id, advert);
    m_deviceMap.insert(advert.id, *device);
    emitDevices();
}

void KLVciTransport::emitDevices()
{
    QList<KLDiscoveredDevice> devices;
    devices.reserve(m_deviceOrder.size());
    for (const QUuid &id : std::as_const(m_deviceOrder))
        devices.append(m_deviceMap.value(id));
    emit devicesUpdated(KLBleProfiles::sortedDevices(std::move(devices)));
}

QCoro::Task<KLConnectResult> KLVciTransport::connectBle(QUuid deviceId)
{
    auto attempt = std::make_shared<Connect>();
    attempt->kind = KLTransportKind::ble;
    const KLPending<KLConnectResult> result = attempt->result;
    enqueue({Job::Kind::connect, nullptr, [this, attempt, deviceId] { startBleConnect(attempt, deviceId); },
             [attempt] { attempt->result.resolve(cancelledConnect(KLTransportKind::ble)); }});
    co_return co_await result;
}

void KLVciTransport::startBleConnect(const std::shared_ptr<Connect> &attempt, const QUuid &deviceId)
{
    disconnectInternal(false, QStringLiteral("Disconnected"));

    m_connect = attempt;
    stopBleScan();
    const auto found = m_peripherals.constFind(deviceId);
    if (found == m_peripherals.constEnd())
        return completeConnect(KLConnectResult::failure(
            KLVciError::deviceNotInScan, QStringLiteral("Device no longer in scan list \u2014 tap Scan again")));

    const QString name = found->peripheralName;
    attempt->target = name.isEmpty() ? deviceId.toString(QUuid::WithoutBraces).toUpper() : name;
    auto *link = new KLBleLink(m_central, deviceId, name, this);
    adoptLink(link);
    connect(link, &KLBleLink::ready, this, [this, link, name] {
        if (link != m_link || !m_connect)
            return;
        m_transportKind = KLTransportKind::ble;
        m_connectedDeviceName = name.isEmpty() ? QStringLiteral("BLE OBD Adapter") : name;
        log(QStringLiteral("SYS"), QStringLiteral("BLE GATT ready: %1 [%2]").arg(m_connectedDeviceName, link->profileName()));
        completeConnect(KLConnectResult::success(m_connectedDeviceName + QStringLiteral(" \u00B7 ") + link->profileName()));
    });
    connect(link, &KLBleLink::setupFailed, this, [this, link](const QString &text) {
        if (link == m_link && m_connect)
            failConnect(KLVciError::bleSetupFailed, text);
    });

    log(QStringLiteral("SYS"), QStringLiteral("Connecting BLE -> ") + attempt->target);
    m_connectWait->start(m_bleConnectWaitMs);
    link->open();
}

// ---- link events and tear-down ---------------------------------------------------------------

void KLVciTransport::adoptLink(KLLink *link)
{
    m_link = link;
    ++m_linkGeneration;
    m_owed.clear();
    m_latePrompts = 0;
    m_adapterMute = false;
    // Every handler checks the link's identity: a late event of a replaced link is ignored.
    connect(link, &KLLink::bytesReceived, this, [this, link](const QByteArray &bytes) {
        if (link == m_link)
            onBytes(bytes);
    });
    connect(link, &KLLink::writeSettled, this, [this, link] {
        if (link == m_link && m_exchange && m_exchange->phase == Exchange::Phase::writing)
            beginAnswerWait();
    });
    connect(link, &KLLink::lost, this, [this, link](const QString &reason) {
        if (link == m_link && m_transportKind != KLTransportKind::none)
            disconnectInternal(true, reason);
    });
}

void KLVciTransport::dropLink()
{
    m_owed.clear(); // a new link starts with an adapter that owes nothing
    m_latePrompts = 0;
    m_adapterMute = false;
    if (KLLink *link = m_link) {
        m_link = nullptr;
        ++m_linkGeneration;
        link->disconnect(this);
        link->close();
        link->deleteLater();
    }
}

void KLVciTransport::disconnect()
{
    // A connect still waiting its turn was asked before this disconnect: it is undone with it.
    std::vector<Job> cancelled;
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->kind == Job::Kind::connect) {
            cancelled.push_back(std::move(*it));
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
    disconnectInternal(true, QStringLiteral("Disconnected by user"));
    for (auto &job : cancelled)
        abandon(job);
}

void KLVciTransport::disconnectInternal(bool notify, const QString &reason)
{
    const KLTransportKind old = m_transportKind;
    const quint64 ended = m_linkGeneration;
    m_transportKind = KLTransportKind::none;
    m_connectedDeviceName.clear();
    m_adapterBanner.clear();
    m_stnVersion.clear();

    dropLink();
    m_rxBuffer.clear();

    if (notify && old != KLTransportKind::none) {
        log(QStringLiteral("SYS"), reason);
        emit disconnected(reason, ended);
    }
    // Wake whoever waits on the link that just ended.
    if (m_exchange)
        completeExchange();
    if (m_connect)
        completeConnect(cancelledConnect(m_connect->kind));
}

void KLVciTransport::log(const QString &direction, const QString &text)
{
    emit logged(direction, text);
}

void KLVciTransport::appendBounded(QByteArray &buffer, const QByteArray &bytes)
{
    if (bytes.size() >= rxBufferLimit) {
        buffer = bytes.right(rxBufferLimit);
        return;
    }
    buffer.append(bytes);
    if (buffer.size() > rxBufferLimit)
        buffer.remove(0, buffer.size() - rxBufferLimit);
}
