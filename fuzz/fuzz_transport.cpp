// Drives KLVciTransport over a fake link on a manual clock. The input is a script: commands (hex
// requests, adapter settings, raw CAN frames with the identifier they expect) with their timeouts,
// what the adapter sends (answers, prompts, ACT ALERT and its kind, status lines, echoes, any
// bytes), time passing, the link dropping, the user's disconnect, reconnects, writes held back.
//
// After every step it checks what the transport promises, and aborts (a crash to the fuzzer) when
// one breaks:
//  - exchanges end in the order they were asked, each once, and each within its timeout plus the
//    owed prompt's bound (plus the send wait when its write was held back) for each time it was
//    written, counted from when it reached the head of the queue;
//  - each written command is the head exchange's own line, on its own link, written again only
//    after the adapter said STOPPED, and at most the transport's resends more times; an answer is
//    marked interrupted only after a STOPPED;
//  - an answer an exchange returns is one its rule accepts, clean, with no unsolicited line left,
//    and never a STOPPED;
//  - no prompt is counted twice: the exchanges given their prompt and the late prompts reported
//    are never more than the prompts the adapter sent;
//  - the owed prompts are never more than the exchanges that ended without one on this link, and
//    none is owed without a link; every console line, and every text set aside, is one line.
// At the end time runs on until nothing waits; an exchange that never ends is a fault too.
#include "FakeLink.h"
#include "ManualTimeSource.h"
#include "link/AnswerRule.h"
#include "link/BleCentral.h"
#include "link/VciTransport.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string_view>

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_transport: %s\n", what);
        std::abort();
    }
}

// No Bluetooth here: the link is the fake one.
class NoBleCentral : public KLBleCentral
{
public:
    State state() const override { return State::poweredOff; }
    void startScan() override {}
    void stopScan() override {}
    void connectPeripheral(const QUuid &) override {}
    void cancelConnection(const QUuid &) override {}
    void discoverServices(const QUuid &) override {}
    void discoverCharacteristics(const QUuid &, const QBluetoothUuid &) override {}
    int maximumWriteLength(const QUuid &, WriteType) const override { return 20; }
    void write(const QUuid &, const KLBleCharacteristic &, const QByteArray &, WriteType) override {}
    void enableNotifications(const QUuid &, const KLBleCharacteristic &) override {}
};

struct Command {
    const char *text;
    int canId; // > 0: a raw CAN frame expecting this identifier; 0: the rule its text implies
};
constexpr Command commands[] = {
    {"010C", 0},     {"010D", 0},     {"0100", 0},    {"22F190", 0},     {"22F187", 0},
    {"3101FD02", 0}, {"03", 0},       {"1902FF", 0},  {"14FFFFFF", 0},   {"0902", 0},
    {"ATRV", 0},     {"ATZ", 0},      {"ATE0", 0},    {"ATSH7E0", 0},    {"ATCRA201", 0},
    {"STI", 0},      {" ATI \t", 0},  {"A3", 0x300},  {"01C00010000301", 0x201}, {"B1", 0x300},
    {"01\xE9" "0C", 0}, // not ASCII: never written
};

// What an adapter says; whole answers with their prompt, and pieces of them.
using namespace std::string_view_literals;
constexpr std::string_view pieces[] = {
    ">"sv, "\r>"sv, "\r\r>"sv, "OK\r\r>"sv, "OK\r"sv, "ACT ALERT\r\r>"sv, "ACT ALERT\r"sv, "LV RESET\r\r>"sv, "lp alert\r"sv,
    "NO DATA\r\r>"sv, "STOPPED\r\r>"sv, "?\r\r>"sv, "CAN ERROR\r"sv, "BUFFER FULL\r"sv, "BUS INIT: ...ERROR\r"sv, "ERR94\r"sv,
    "41 0C 1A F8\r"sv, "41 0D 3C\r"sv, "41 00 BE 3E B8 11\r"sv, "7E8 04 41 0C 1A F8\r"sv, "7E8 03 7F 22 31\r"sv,
    "7E8 03 7F 31 78\r"sv, "62 F1 90 57 56 57\r"sv, "014\r0: 62 F1 90 57 56 57\r1: 5A 5A 5A 31 4B 5A 38\r"sv,
    "18DAF110 10 0E 62 F1 87 30 33 4C\r"sv, "7E8 05 71 01 FD 02 01\r"sv, "43 02 00 87\r"sv, "7E8 01 54\r"sv,
    "7E8 03 59 02 FF\r"sv, "49 02 01 57 56 57\r"sv, "12.6V\r"sv, "ELM327 v1.5\r"sv, "STN2120 v5.6.19\r"sv,
    "SEARCHING...\r"sv, "300 A1 0F 8A FF\r"sv, "201 00 D0 00 03 40 07 01\r"sv, "202 00 D0\r"sv, "\r"sv, " "sv,
    "\n"sv, "\r\n"sv, "\0\0"sv, "\xFF\x1B"sv, "41 0C"sv, " 1A F8\r\r"sv, "ATRV\r"sv, "010C\r"sv,
};

constexpr int delays[] = {0, 1, 10, 50, 99, 100, 199, 200, 201, 300, 399, 400, 401, 500, 999, 1000,
                          1001, 1999, 2000, 2001, 3000, 4999, 5000, 5001, 6000, 10000};
constexpr int timeouts[] = {0, 1, 50, 200, 300, 400, 600, 1000, 1600, 2000, 5000};

struct Job {
    bool connect = false;
    // An exchange:
    QString command;
    QString line;
    std::optional<KLAnswerRule> rule;
    int timeoutMs = 0;
    std::optional<quint64> onLink;
    // Both:
    std::optional<qint64> headAt; // when it reached the head of the queue
    bool ended = false;
    bool written = false;
    int writes = 0;
    bool writeHeld = false;
    bool sawStopped = false; // the adapter said STOPPED since its first write
    std::optional<KLAnswer> answer;
    bool textOnly = false; // asked with sendCommand(): the answer's text alone
    KLFakeLink *link = nullptr; // a connect's link
};

class Harness;
QCoro::Task<> watchExchange(QCoro::Task<KLAnswer> task, Harness *h, Job *job);
QCoro::Task<> watchConnect(QCoro::Task<KLConnectResult> task, Harness *h, Job *job);
QCoro::Task<> watchText(QCoro::Task<QString> task, Harness *h, Job *job);

class Harness
{
public:
    Harness()
        : time(std::make_shared<KLManualTimeSource>()),
          transport(std::make_unique<KLVciTransport>(std::make_unique<NoBleCentral>(), nullptr, time))
    {
        QObject::connect(transport.get(), &KLVciTransport::logged, [this](const QString &direction, const QString &text) {
            require(direction == u"SYS" || direction == u"TX" || direction == u"RX", "a console line's direction");
            require(!text.contains(u'\r') && !text.contains(u'\n'), "a console line of more than one line");
            // A receiver called directly may tear the link down while the transport works.
            if (m_disconnectOnLog && direction != u"RX") {
                m_disconnectOnLog = false;
                disconnectNow();
            }
        });
        QObject::connect(transport.get(), &KLVciTransport::setAside,
                         [](const QString &text, const QString &command, bool, bool) {
                             require(!text.isEmpty() && !text.contains(u'\r') && !text.contains(u'\n'),
                                     "a set-aside text that is not one line");
                             require(!command.isEmpty(), "a set-aside text with no command it came during");
                         });
    }

    void connect()
    {
        auto link = std::make_unique<KLFakeLink>();
        KLFakeLink *raw = link.get();
        raw->onWrite = [this, raw](const QByteArray &bytes) { onWrite(raw, bytes); };
        Job &job = add();
        job.connect = true;
        job.link = raw;
        watchConnect(transport->connectLinkForTesting(std::move(link)), this, &job);
        check();
    }

    void ask(const Command &c, int timeoutMs, bool log, int linkChoice, bool textOnly)
    {
        Job &job = add();
        job.command = QString::fromLatin1(c.text);
        job.line = job.command.trimmed();
        job.rule = c.canId > 0 ? KLAnswerRule::canFramesFrom(c.canId) : KLAnswerRule::forCommand(job.command);
        job.timeoutMs = timeoutMs;
        if (linkChoice == 1)
            job.onLink = transport->linkGeneration();
        else if (linkChoice == 2)
            job.onLink = transport->linkGeneration() - 1; // a link that has ended
        if (textOnly && c.canId == 0) {
            job.textOnly = true;
            watchText(transport->sendCommand(job.command, timeoutMs / 1000.0, log, job.onLink), this, &job);
        } else {
            watchExchange(transport->exchange(job.command, timeoutMs / 1000.0, log, job.onLink,
                                              c.canId > 0 ? job.rule : std::nullopt),
                          this, &job);
        }
        check();
    }

    void send(QByteArrayView bytes)
    {
        if (KLFakeLink *link = m_adopted) {
            if (transport->isConnected())
                m_promptsSent += bytes.count('>');
            noteStopped(bytes);
            link->receive(bytes.toByteArray());
        }
        check();
    }

    void echoLastWrite()
    {
        if (m_adopted && !m_adopted->writes.isEmpty())
            send(m_adopted->writes.last());
    }

    void advance(qint64 ms)
    {
        time->advance(ms);
        check();
    }

    void drop()
    {
        if (m_adopted)
            m_adopted->drop();
        check();
    }

    void userDisconnect()
    {
        disconnectNow();
        check();
    }

    void disconnectOnNextLog() { m_disconnectOnLog = true; }

    void dropOnNextWrite()
    {
        if (m_adopted)
            m_dropOnWrite = m_adopted;
    }

    // More than the transport keeps of what nobody has taken.
    void flood(char c)
    {
        send(QByteArray(KLVciTransport::rxBufferLimit + 4000, c));
    }

    void holdWrites(bool hold)
    {
        if (m_adopted)
            m_adopted->holdWrites = hold;
        m_holdWrites = hold;
    }

    void settleWrites()
    {
        if (m_adopted)
            m_adopted->settleWrites();
        check();
    }

    // The transport goes away with work still waiting: every waiter hears, with nothing.
    void destroyNow()
    {
        m_destroying = true;
        transport.reset();
        require(m_queue.empty(), "a waiter not resumed when the transport went away");
    }

    // Lets time run until nothing waits any more.
    void finish()
    {
        for (int i = 0; i < 10000 && !m_queue.empty(); ++i) {
            const auto due = time->nextDueInMs();
            require(due.has_value(), "an exchange waits with no timer left to end it");
            advance(*due);
        }
        require(m_queue.empty(), "an exchange never ends");
        // Destroying the transport would end them too, unasked.
        transport.reset();
    }

    void ended(Job *job)
    {
        require(!job->ended, "a job ended twice");
        job->ended = true;
        const qint64 now = time->elapsedMs();
        if (m_destroying) {
            // Queued work is abandoned before the exchange on the wire ends.
            require(job->connect || job->written || (job->answer->text.isEmpty() && !job->answer->prompted),
                    "an answer for an exchange abandoned unsent");
            std::erase(m_queue, job);
            return;
        }
        if (!job->connect) {
            // Exchanges end in the order they were asked.
            require(!m_queue.empty() && m_queue.front() == job, "an exchange ended out of turn");
            require(job->headAt.has_value(), "an exchange ended before its turn");
            const qint64 bound = std::max(job->writes, 1) * (KLVciTransport::owedPromptWaitMs +
                                                             (job->writeHeld ? KLVciTransport::sendWaitMs : 0) +
                                                             job->timeoutMs);
            require(now - *job->headAt <= bound, "an exchange outlived its timeout and the owed prompt's bound");
            checkAnswer(*job);
        }
        // A connect ends in its turn, or earlier when the user's disconnect cancels it.
        std::erase(m_queue, job);
        if (!m_queue.empty() && !m_queue.front()->headAt)
            m_queue.front()->headAt = now;
    }

    void connected(Job *job, bool ok)
    {
        if (ok) {
            m_adopted = job->link;
            m_adopted->holdWrites = m_holdWrites;
            m_unpromptedOnLink = 0;
            m_latePromptsOnLink = 0;
        }
        ended(job);
    }

    std::shared_ptr<KLManualTimeSource> time;
    std::unique_ptr<KLVciTransport> transport;

private:
    void disconnectNow()
    {
        // It undoes the connects still waiting their turn: they leave the queue now, and report
        // after the exchanges behind them may have ended.
        std::erase_if(m_queue, [](const Job *job) { return job->connect && !job->headAt; });
        transport->disconnect();
    }

    Job &add()
    {
        Job &job = m_jobs.emplace_back();
        m_queue.push_back(&job);
        if (m_queue.size() == 1)
            job.headAt = time->elapsedMs();
        return job;
    }

    void onWrite(KLFakeLink *link, const QByteArray &bytes)
    {
        require(link == m_adopted, "a write on a link that is not the current one");
        require(!m_queue.empty() && !m_queue.front()->connect, "a write with no exchange at the head");
        Job &job = *m_queue.front();
        require(!job.written || (m_stoppedSinceWrite && job.writes <= KLVciTransport::maxResends),
                "an exchange written again without a STOPPED, or too often");
        require(bytes == job.line.toLatin1() + '\r', "a write that is not the head exchange's line");
        require(!job.onLink || *job.onLink == transport->linkGeneration(), "an exchange written on another link");
        job.written = true;
        ++job.writes;
        m_stoppedSinceWrite = false;
        job.writeHeld = job.writeHeld || link->holdWrites;
        if (m_dropOnWrite == link) {
            m_dropOnWrite = nullptr;
            link->drop(); // the link ends while the command is leaving
        }
    }

    void checkAnswer(const Job &job)
    {
        const KLAnswer &a = *job.answer;
        if (job.textOnly) {
            // Whether its prompt came and the late prompts it heard are not known: the counts
            // below take the weaker side (it may owe its prompt; it told of none).
            require(job.written || a.text.isEmpty(), "an unsent exchange with an answer");
            if (job.written && m_adopted && transport->isConnected())
                ++m_unpromptedOnLink;
            if (!a.text.isEmpty())
                require(job.rule->accepts(a.text, false) && !KLAnswerRule::isStopped(a.text),
                        "an answer its rule does not accept, or a STOPPED");
            return;
        }
        require(a.latePrompts >= 0, "a negative count of late prompts");
        require(!a.interrupted || job.sawStopped, "an answer marked interrupted with no STOPPED");
        if (!job.written) {
            require(a.text.isEmpty() && !a.prompted && a.latePrompts == 0, "an unsent exchange with an answer");
            return;
        }
        if (a.prompted)
            ++m_prompted;
        else if (m_adopted && transport->isConnected())
            ++m_unpromptedOnLink;
        m_latePrompts += a.latePrompts;
        m_latePromptsOnLink += a.latePrompts; // none are told once the link has ended
        require(m_prompted + m_latePrompts <= m_promptsSent, "a prompt counted twice");
        for (QChar c : a.text)
            require(c == u'\r' || c == u'\n' || (c >= u' ' && c <= u'~' && c != u'>'), "an answer with a byte it must not have");
        require(a.text == a.text.trimmed(), "an answer not trimmed");
        if (a.text.isEmpty())
            return;
        require(!KLAnswerRule::isStopped(a.text), "a STOPPED given as an answer");
        bool unsolicited = true;
        require(KLAnswerRule::withoutUnsolicited(a.text, &unsolicited) == a.text && !unsolicited,
                "an answer with an unsolicited line in it");
        require(job.rule->accepts(a.text, false), "an answer its rule does not accept");
    }

    // Whether the adapter's bytes, across pieces, hold a STOPPED, read as the transport reads it: in
    // any case, and with the bytes it drops (control bytes, bytes above 0x7E) taken out first.
    void noteStopped(QByteArrayView bytes)
    {
        static constexpr QByteArrayView word("STOPPED");
        QByteArray seen = m_tail;
        for (const char c : bytes.last(std::min<qsizetype>(bytes.size(), 64 * 1024 + word.size()))) {
            const auto b = quint8(c);
            if ((b >= 0x20 && b <= 0x7E) || b == '\r' || b == '\n')
                seen += char(b);
        }
        if (seen.toUpper().contains(word)) {
            m_stoppedSinceWrite = true;
            if (!m_queue.empty() && m_queue.front()->written)
                m_queue.front()->sawStopped = true;
        }
        m_tail = seen.right(word.size() - 1);
    }

    void check()
    {
        const KLVciTransport &t = *transport;
        require(t.pendingReceiveBytes() <= KLVciTransport::rxBufferLimit, "the receive buffer past its limit");
        require(!t.isPromptOwed() || t.owedPromptCount() > 0, "a prompt owed with none counted");
        require(t.isConnected() || t.owedPromptCount() == 0, "prompts owed with no link");
        // A prompt that came is owed no more.
        require(t.owedPromptCount() <= m_unpromptedOnLink - m_latePromptsOnLink,
                "more prompts owed than exchanges that ended without one and whose prompt has not come");
    }

    std::list<Job> m_jobs; // stable addresses
    std::deque<Job *> m_queue;
    KLFakeLink *m_adopted = nullptr;
    bool m_holdWrites = false;
    qint64 m_promptsSent = 0;
    qint64 m_prompted = 0;
    qint64 m_latePrompts = 0;
    bool m_destroying = false;
    bool m_disconnectOnLog = false;
    KLFakeLink *m_dropOnWrite = nullptr;
    bool m_stoppedSinceWrite = false;
    QByteArray m_tail; // the last bytes the adapter sent, cleaned, for a word split across pieces
    qint64 m_unpromptedOnLink = 0;  // exchanges written on the current link that ended without their prompt
    qint64 m_latePromptsOnLink = 0; // their prompts, come late
};

QCoro::Task<> watchExchange(QCoro::Task<KLAnswer> task, Harness *h, Job *job)
{
    job->answer = co_await std::move(task);
    h->ended(job);
}

QCoro::Task<> watchText(QCoro::Task<QString> task, Harness *h, Job *job)
{
    QString text = co_await std::move(task);
    job->answer = KLAnswer{std::move(text)};
    h->ended(job);
}

QCoro::Task<> watchConnect(QCoro::Task<KLConnectResult> task, Harness *h, Job *job)
{
    const KLConnectResult result = co_await std::move(task);
    h->connected(job, result.ok());
}

// The script, a byte at a time.
class Script
{
public:
    Script(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArrayView take(size_t n)
    {
        n = std::min(n, m_size - m_at);
        const QByteArrayView bytes(reinterpret_cast<const char *>(m_data + m_at), qsizetype(n));
        m_at += n;
        return bytes;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

template<typename T, size_t N>
const T &pick(const T (&table)[N], uint8_t byte)
{
    return table[byte % N];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz_transport";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    Script script(data, size);
    {
        Harness h;
        h.connect();
        while (!script.atEnd()) {
            const uint8_t op = script.next();
            switch (op % 12) {
            case 0:
            case 1:
            case 2: {
                const Command &c = pick(commands, script.next());
                const int timeout = pick(timeouts, script.next());
                const uint8_t flags = script.next();
                h.ask(c, timeout, flags & 1, (flags >> 1) % 4 == 3 ? 1 + (flags >> 3) % 2 : 0, (flags >> 4) % 8 == 7);
                break;
            }
            case 3:
            case 4:
            case 5: {
                const std::string_view piece = pick(pieces, script.next());
                h.send(QByteArrayView(piece.data(), qsizetype(piece.size())));
                break;
            }
            case 6:
                h.send(script.take(script.next() % 24));
                break;
            case 7:
            case 8:
                h.advance(pick(delays, script.next()));
                break;
            case 9:
                h.echoLastWrite();
                break;
            case 10:
                switch (script.next() % 10) {
                case 0: h.drop(); break;
                case 1: h.userDisconnect(); break;
                case 2: h.connect(); break;
                case 3: h.holdWrites(true); break;
                case 4: h.holdWrites(false); break;
                case 5: h.settleWrites(); break;
                case 6: h.dropOnNextWrite(); break;
                case 7: h.disconnectOnNextLog(); break;
                case 8: h.flood("A7 \r\n\0"[script.next() % 6]); break;
                case 9:
                    h.destroyNow();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return 0;
                }
                break;
            case 11:
                h.advance(script.next());
                break;
            }
        }
        h.finish();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
