#pragma once
#include <QString>
#include <QStringView>
#include <QtGlobal>

// One exchange's answer: the cleaned text, and whether the adapter gave this exchange its prompt
// (an exchange cut off by its deadline got none; one whose prompt came with something that was not
// its answer did, and its text is empty).
struct KLAnswer {
    QString text;
    bool prompted = false;
    // Prompts of earlier exchanges, cut off by their deadlines, that came after all since the
    // previous exchange ended: the adapter is alive, only slower than those deadlines.
    int latePrompts = 0;
    // The command reached a busy adapter (it said STOPPED: the command's first character stopped
    // it and was lost), and neither it nor a resend is known to have been carried out as sent. The
    // text is then no verdict on what was asked.
    bool interrupted = false;
    // The text was taken over from an earlier command's output: that command's prompt looked lost,
    // and nothing came after it by the deadline. It may be the earlier command's answer after all.
    bool claimed = false;
};

// Which answer a command waits for. An adapter also speaks when nobody asked (ACT ALERT, LV RESET),
// and an answer that missed its own deadline arrives during the next exchange: neither may be
// taken for the answer of the command on the wire.
//
// - An adapter command (AT, ST) takes whatever ends with the prompt, except a message the adapter
//   sends on its own.
// - A service request (hex: OBD-II modes, UDS services) takes only its positive response (service
//   + 0x40 and the request bytes the response repeats), its negative response (7F and the
//   service), or one of the adapter's status answers (NO DATA, STOPPED, CAN ERROR, ...).
// - A raw CAN frame (TP 2.0) takes frames from the identifier it expects, a status answer, or an
//   empty answer; frames from any other identifier are somebody else's, and "OK" answers settings.
class KLAnswerRule
{
public:
    enum class Kind { adapterCommand, serviceRequest, canFrames };
    // What the transport may do when the command met a busy adapter and lost its first character:
    // send it again once the adapter is ready. A command that changes the ECU goes again only when
    // the adapter refused what it got ("?"), so that nothing reached the ECU; a caller that must
    // check something before every send of its command resends it itself.
    enum class Resend { ifNotCarriedOut, ifRefused, never };

    // The rule a command's own text implies: AT / ST commands, and anything that is not hex, are
    // adapter commands; hex is a service request. A raw CAN frame must say what it expects.
    static KLAnswerRule forCommand(QStringView command);
    // The same; the rule shares the command's text instead of copying it.
    static KLAnswerRule forCommand(const QString &command);
    static KLAnswerRule canFramesFrom(int canId);

    Kind kind() const { return m_kind; }
    Resend resend() const { return m_resend; }
    // The same rule with another resend policy (a raw CAN frame that changes the ECU, say).
    KLAnswerRule withResend(Resend resend) const
    {
        KLAnswerRule rule = *this;
        rule.m_resend = resend;
        return rule;
    }

    // Whether `answer` (one answer up to its prompt, cleaned, the adapter's own messages already
    // taken out by withoutUnsolicited()) belongs to the command. `hadUnsolicited` says whether such
    // messages were taken out: an adapter command's empty answer counts only without them.
    bool accepts(QStringView answer, bool hadUnsolicited) const;

    // Whether the answer starts with the command's echo (an adapter with echo on repeats each
    // command first): then it is certainly this command's.
    bool echoedIn(QStringView answer) const;
    // Whether the answer is the command's echo and nothing more.
    bool isEchoOnly(QStringView answer) const;

    // Whether the answer shows the command carried out as sent: its own response, its frames, or an
    // adapter command's answer that is no status word. An adapter that lost the command's first
    // character answers what was left of it, mostly with "?".
    bool showsCarriedOut(QStringView answer) const;
    // The adapter did not understand what it got: the answer ends in "?". Nothing went on the bus.
    static bool isRefusal(QStringView answer);
    // The adapter was stopped by a character that came while it worked.
    static bool isStopped(QStringView answer);

    // A line the adapter sends on its own, never in answer to a command.
    static bool isUnsolicitedLine(QStringView line);
    // An answer line in which the adapter reports on the request instead of the ECU answering it.
    static bool isStatusLine(QStringView line);
    // The answer without the adapter's unsolicited lines; `removed` tells whether there were any.
    static QString withoutUnsolicited(QStringView answer, bool *removed = nullptr);
    // The same; an answer without such lines comes back shared, not copied.
    static QString withoutUnsolicited(const QString &answer, bool *removed = nullptr);

private:
    // The hex digits (upper case) a response starts with. Kept in place: a rule is made for every
    // exchange, and most of them go by in well under a millisecond.
    struct HexPrefix {
        char digits[6] = {};
        qsizetype size = 0;
        void append(quint8 byte)
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            digits[size++] = hex[byte >> 4];
            digits[size++] = hex[byte & 0x0F];
        }
    };

    KLAnswerRule() = default;
    static KLAnswerRule fromRequest(QStringView command, QString echo);
    bool lineHoldsServiceResponse(QStringView line) const;
    bool holdsFrameFromExpectedId(QStringView answer) const;
    bool isEcho(QStringView line) const;

    Kind m_kind = Kind::adapterCommand;
    Resend m_resend = Resend::ifNotCarriedOut;
    QString m_echo; // the command as an adapter with echo on repeats it
    HexPrefix m_positive; // service + 0x40, then the request bytes the response repeats
    HexPrefix m_negative; // 7F and the service
    int m_canId = 0;
};
