/*
 * Keeps the console from flooding when the adapter repeats text that no exchange took. Each such
 * text gets one console line, which is updated in place with a running count. m_setAside
 * remembers, for each text, the id of its line and how many times the text has arrived. When that
 * line has scrolled out of the console's consoleLimit entries, the count starts again.
 */
#include "store/ConnectionFeature.h"

namespace {
// Texts seen lately; past this, those whose line has left the console are forgotten.
constexpr qsizetype setAsideTextsKept = 64;
} // namespace

std::optional<KLConsoleEntry> KLConnectionFeature::noteSetAside(const QString &time, const QString &text,
                                                                const QString &command, bool late, bool commandLogged)
{
    // Searches newest first, and a null id is never found.
    auto inConsole = [this](const QUuid &id) {
        const QList<KLConsoleEntry> &lines = m_consoleLog.items();
        return !id.isNull() &&
               std::any_of(lines.crbegin(), lines.crend(), [&id](const KLConsoleEntry &e) { return e.id == id; });
    };
    // A text seen for the first time gets an entry with count 0 here.
    SetAsideLine &seen = m_setAside[text];
    ++seen.count;
    // Example: a fourth arrival whose line is still shown updates it to "Set aside ×4"; if the
    // line is gone, the count restarts at 1.
    if (!seen.line.isNull() && !inConsole(seen.line)) {
        seen.line = QUuid(); // its line has left the console: a new count starts
        seen.count = 1;
    }
    const QString counted = QStringLiteral("Set aside \u00D7%1: %2").arg(seen.count).arg(text);
    if (!seen.line.isNull()) {
        KLConsoleEntry entry(time, QStringLiteral("SYS"), counted);
        entry.id = seen.line;
        m_consoleLog.update(entry);
        return entry;
    }
    // From an exchange whose traffic is not logged, the text is only counted. A later logged
    // arrival then gets a line that already shows the count.
    if (!commandLogged)
        return std::nullopt;
    KLConsoleEntry entry(time, QStringLiteral("SYS"),
                         seen.count > 1 ? counted
                                        : (late ? QStringLiteral("Set aside (late answer to %1): %2")
                                                : QStringLiteral("Set aside (no answer to %1): %2"))
                                              .arg(command, text));
    m_consoleLog.append(entry);
    seen.line = entry.id;
    // Pruning happens only past 64 texts. It drops every text whose line is not in the console,
    // including texts that never had a line.
    if (m_setAside.size() > setAsideTextsKept)
        m_setAside.removeIf([&](const auto &it) { return !inConsole(it.value().line); });
    return entry;
}
