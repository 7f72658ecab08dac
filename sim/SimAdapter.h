#pragma once
#include "SimEcu.h"
#include "SimVagModule.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

// How the simulated adapter answers one command. Without a body the adapter answers as it
// would by itself; the other fields change how the answer travels.
struct KLSimReply {
    std::optional<QString> body; // answer lines separated by "\r", without the prompt
    int delayMs = 0;             // before the answer (the echo leaves at once)
    int pieceSize = 0;           // > 0: the answer leaves in pieces of this many bytes
    int pieceGapMs = 2;
    bool prompt = true;          // end with ">"
    bool closeMidAnswer = false; // send the first half of the answer, then close the connection
    int promptDelayMs = 0;       // between the answer and its prompt (the adapter still listens)
    // The delay is the link's, not the adapter's: the answer (echo included) is held back on its way,
    // the adapter is not interrupted by what the host sends meanwhile, and later answers follow it
    // in order.
    bool stall = false;
    // A clone that gives its prompt before it is done: for this long after the prompt it still
    // works, and a character arriving then stops it (STOPPED) and is lost.
    int busyAfterPromptMs = 0;

    static KLSimReply fixed(const QString &body)
    {
        KLSimReply r;
        r.body = body;
        return r;
    }
    static KLSimReply silence()
    {
        KLSimReply r;
        r.body = QString();
        r.prompt = false;
        return r;
    }
};

// An ELM327 / STN adapter on 127.0.0.1 with an engine ECU on 7E0 / 7E8 behind it.
class KLSimAdapter : public QObject
{
    Q_OBJECT
public:
    struct LogLine {
        qint64 ms;       // since the simulator started
        QString command; // as it arrived, without the carriage return
    };

    explicit KLSimAdapter(QObject *parent = nullptr);
    ~KLSimAdapter() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }

    // Stops accepting: connects are refused by the host until acceptConnections(true).
    void acceptConnections(bool accept);
    void dropClients();
    // Unsolicited output to every connected client.
    void broadcast(const QByteArray &bytes);

    // Scripts are keyed by the command in upper case without spaces.
    void script(const QString &command, const KLSimReply &reply);
    void clearScripts();

    // What the adapter sends back for one command line (echo, answer and prompt), at once; for
    // links that are not TCP (a test's BLE peripheral). Scripted delivery settings do not apply.
    QByteArray respond(const QString &line);

    QList<LogLine> commandLog() const { return m_log; }
    QStringList commands() const;
    void clearLog() { m_log.clear(); }

    // Adapter identity and supply.
    QString elmBanner = QStringLiteral("ELM327 v1.5");
    QString stnIdentity = QStringLiteral("STN2120 v5.6.19"); // empty: a plain ELM327 ("?" to ST commands)
    QString batteryVoltage = QStringLiteral("12.6V");
    // Bytes put before every answer line (cheap clones send NULs there).
    QByteArray linePrefix;
    // Added before every answer, as a real adapter and the CAN bus take their time.
    int latencyMs = 0;
    // An adapter that answers but never sends its prompt, and one that says nothing at all (it
    // still hears and logs every command).
    bool withholdPrompts = false;
    bool mute = false;
    // Not empty: every command is answered with this text (and its prompt), whatever it asked.
    QString garbageAnswers;
    // A message the adapter sends on its own ("ACT ALERT"), with its own prompt, before every answer.
    QString unsolicitedBeforeAnswers;
    // Every lateEvery-th answer is held back lateAnswerMs on the link (a stall, see KLSimReply).
    int lateEvery = 0;
    int lateAnswerMs = 0;

    KLSimEngineEcu &engine() { return *m_engine; }

    // ---- raw CAN mode and the VAG units ----
    // With ATCAF0 a hex command is one CAN frame to the header identifier; every frame heard
    // within the listening time (ATST) comes back as a line, filtered by ATCRA.
    KLSimVagBus &vag() { return *m_vag; }
    bool autoFormatting() const { return m_settings.autoFormat; }
    bool headersOn() const { return m_settings.headers; }
    quint32 headerId() const { return m_settings.header; }
    std::optional<quint32> receiveFilter() const { return m_settings.receiveFilter; }
    int listenMs() const { return m_settings.listenMs; }
    // Commands cut short by a character arriving while the adapter still worked.
    int interruptCount() const { return m_interrupts; }
    // Sum over all commands of the time from the command to its prompt, as scheduled.
    qint64 scheduledAnswerMs() const { return m_scheduledAnswerMs; }
    void resetScheduledAnswerMs() { m_scheduledAnswerMs = 0; }

signals:
    void commandReceived(const QString &command);

private:
    struct Settings {
        bool echo = true;
        bool linefeeds = false;
        bool spaces = true;
        bool headers = false;
        bool autoFormat = true;
        quint32 header = 0x7DF;
        int protocol = 0;
        std::optional<quint32> receiveFilter; // ATCRA
        int listenMs = 200;                   // ATST32
    };
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray input;
        bool answering = false; // from the command's carriage return to its prompt
        bool stalled = false;   // the answer on its way is held back by the link
        quint64 answer = 0;     // numbers the answers: an interrupted one is not sent on
    };

    void onNewConnection();
    void onReadyRead(const std::shared_ptr<Client> &client);
    void processInput(const std::shared_ptr<Client> &client);
    void deliver(const std::shared_ptr<Client> &client, const QString &command);
    // Logs the command, acts on it and gives (echo, answer bytes, delivery).
    std::tuple<QByteArray, QByteArray, KLSimReply> handle(const QString &line);
    void sendPieces(const std::shared_ptr<Client> &client, quint64 answer, QByteArray bytes, const KLSimReply &reply);
    // The answer's prompt has gone: the adapter takes the next command, at once or (a clone) after
    // the reply's busy time.
    void promptSent(const std::shared_ptr<Client> &client, quint64 answer, const KLSimReply &reply);
    void finishAnswer(const std::shared_ptr<Client> &client);
    void interrupt(const std::shared_ptr<Client> &client);

    QStringList answerLines(const QString &normalized);
    QStringList atCommand(const QString &cmd);
    QStringList obdRequest(const QString &line);
    QString hexBytes(const QByteArray &bytes, int count) const;
    // Raw CAN mode and the VAG units' UDS identifiers.
    QStringList rawFrameLines(const QString &cmd);
    std::optional<QStringList> moduleUdsLines(const QByteArray &request);
    QStringList isoTpLines(const QByteArray &payload, quint32 replyId) const;
    bool passesFilter(quint32 id) const { return !m_settings.receiveFilter || *m_settings.receiveFilter == id; }
    // How the answer being built travels: set by the raw-mode and unit handlers.
    struct Listening {
        int delayMs = 0;
        int promptDelayMs = 0;
    };
    std::optional<Listening> m_listening;
    QByteArray framed(const QStringList &lines, bool prompt) const;

    QTcpServer m_server;
    quint16 m_port = 0;
    Settings m_settings;
    bool m_protocolFound = false; // automatic protocol search done
    QString m_lastCommand;        // a bare carriage return repeats it
    std::vector<std::shared_ptr<Client>> m_clients;
    QHash<QString, KLSimReply> m_scripts;
    QList<LogLine> m_log;
    QElapsedTimer m_clock;
    std::unique_ptr<KLSimEngineEcu> m_engine;
    std::unique_ptr<KLSimVagBus> m_vag;
    int m_interrupts = 0;
    int m_answers = 0; // answers given, for lateEvery
    qint64 m_scheduledAnswerMs = 0;
};
