/*
 * Turns the adapter's answer text into bytes, and the bytes into sensor readings, map outcomes and
 * fault-code lists. Nearly every decoder first calls extractIsoTpPayload. That function splits the
 * answer into lines, drops non-hex chatter, strips the CAN header and ISO-TP framing, and joins
 * multi-frame answers. The decoder then checks the positive service byte and reads fields at fixed
 * offsets. The map decoders also turn 7F negative answers into NRC summaries. When there is no
 * payload they check isNoDataOrError on the raw text, and they show the raw hex through rawHexOf.
 * The only shared data are the constant digit table and a function-local static regex.
 */
#include "link/ObdProtocol.h"

#include <QRegularExpression>
#include <QVarLengthArray>

namespace KLObdProtocol {

namespace {

// Indexed by a nibble (0..15), both to re-case parsed hex digits and to format bytes.
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Positive answers (and 7F) that a headerless adapter line may start with: OBD-II modes
// 01 03 04 07 09, UDS 10 14 19 22 31.
bool isKnownResponseSid(quint8 b)
{
    switch (b) {
    case 0x41: case 0x43: case 0x44: case 0x47: case 0x49:
    case 0x50: case 0x54: case 0x59: case 0x62: case 0x71: case 0x7F:
        return true;
    default:
        return false;
    }
}

// With no extracted payload, the trimmed raw text stands in, so a summary still shows what came
// back, such as "NO DATA".
QString rawHexOf(const Bytes &payload, QStringView raw)
{
    return payload.isEmpty() ? raw.trimmed().toString() : bytesToHex(payload);
}

} // namespace

// ---- answer extraction and hex text ----

Bytes extractIsoTpPayload(QStringView raw, QStringView expectedHeader)
{
    // Holds the payload of the last single-frame or unframed line; each later such line overwrites
    // it.
    Bytes singleFrame;
    Bytes firstFrameData;
    Bytes consecutiveData;
    bool sawFirstFrame = false;
    int declaredLength = 0;

    // The line's hex digits with spaces removed and upper-cased through kHexDigits, so "7e8 03 41"
    // becomes "7E80341".
    QVarLengthArray<char16_t, 64> compact;
    QVarLengthArray<quint8, 32> frame;

    qsizetype start = 0;
    // The <= lets the text after the last line end be parsed as well; when raw ends in a line end,
    // that last piece is empty and is dropped by the length test.
    while (start <= raw.size()) {
        qsizetype end = start;
        while (end < raw.size() && raw[end] != u'\r' && raw[end] != u'\n')
            ++end;
        const QStringView line = raw.sliced(start, end - start).trimmed();
        // Skips one separator, so "\r\n" yields an empty line between them, which is discarded
        // below.
        start = end + 1;

        // Adapter chatter (">", SEARCHING..., NO DATA, STOPPED, CAN ERROR, UNABLE, BUS INIT,
        // echoed AT / ST commands) always holds a non-hex letter, so the hex test drops it.
        compact.clear();
        bool allHex = true;
        for (QChar c : line) {
            if (c == u' ')
                continue;
            const int v = hexDigitValue(c);
            if (v < 0) {
                allHex = false;
                break;
            }
            compact.append(kHexDigits[v]);
        }
        // A line of fewer than four digits cannot hold the two-byte minimum that a headerless
        // answer needs.
        if (!allHex || compact.size() < 4)
            continue;

        const QStringView text(compact.constData(), compact.size());
        // A headered line has an odd digit count, three header digits plus byte pairs: "7E8 03 41
        // 0C" becomes "7E803410C", whose data is "03410C".
        const bool withHeader = text.startsWith(expectedHeader);
        QStringView data;
        if (withHeader && text.size() % 2 == 1)
            data = text.sliced(3);
        else if (text.size() % 2 == 1)
            continue; // another ECU's reply, or a torn line
        else
            data = text;

        frame.clear();
        // Every two digits form one byte; the high digit is shifted into the upper nibble.
        for (qsizetype i = 0; i + 1 < data.size(); i += 2)
            frame.append(quint8(hexDigitValue(data[i]) << 4 | hexDigitValue(data[i + 1])));
        if (frame.isEmpty())
            continue;

        if (withHeader) {
            const quint8 pci = frame[0];
            // The high nibble of the first byte after the header is the ISO-TP frame type.
            switch (pci >> 4) {
            case 0x2: // consecutive frame: joined in arrival order, sequence number not trusted
                for (qsizetype i = 1; i < frame.size(); ++i)
                    consecutiveData.append(frame[i]);
                break;
            case 0x1: // first frame
                if (frame.size() >= 2) {
                    // The length has 12 bits, the PCI's low nibble and the next byte: "10 14 ..."
                    // declares 0x014 = 20 bytes, and the data starts at byte 2.
                    declaredLength = (pci & 0x0F) * 256 + frame[1];
                    firstFrameData = Bytes(frame.constBegin() + 2, frame.constEnd());
                    sawFirstFrame = true;
                } else {
                    // A first-frame PCI with no length byte is kept whole, as an unframed payload.
                    singleFrame = Bytes(frame.constBegin(), frame.constEnd());
                }
                break;
            case 0x0: { // single frame
                const int n = pci & 0x0F;
                // n is the declared length: "03 41 0D 32 AA AA AA AA" keeps 41 0D 32 and drops the
                // padding; n = 0 falls through to taking everything after the PCI.
                if (n != 0 && frame.size() >= n + 1)
                    singleFrame = Bytes(frame.constBegin() + 1, frame.constBegin() + 1 + n);
                else if (frame.size() >= 2) // declared more than it holds: take what came
                    singleFrame = Bytes(frame.constBegin() + 1, frame.constEnd());
                break;
            }
            default: // no ISO-TP PCI: some adapters pass the payload straight through
                singleFrame = Bytes(frame.constBegin(), frame.constEnd());
                break;
            }
        } else if (frame.size() >= 2 && isKnownResponseSid(frame[0])) {
            singleFrame = Bytes(frame.constBegin(), frame.constEnd());
        }
    }

    // Once a first frame has been seen, the joined multi-frame data wins over any single frame,
    // and all consecutive-frame data follows the first-frame data.
    if (sawFirstFrame) {
        Bytes out = firstFrameData + consecutiveData;
        // With a declared length of 10, a first frame of 6 bytes plus a consecutive frame of 7
        // gives 13 bytes, cut to 10; when fewer than declared arrived, the short result is
        // returned as it is.
        if (declaredLength > 0 && declaredLength < out.size())
            out.resize(declaredLength); // drops the padding of the last frame
        return out;
    }
    return singleFrame;
}

Bytes hexToBytes(QStringView hex)
{
    Bytes out;
    out.reserve(hex.size() / 2 + 1);
    qsizetype i = 0;
    // Works on fixed digit positions: "0A1" gives 0x0A, then the lone 1 becomes 0x01; a pair with
    // any non-hex character is dropped whole.
    for (; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigitValue(hex[i]);
        const int lo = hexDigitValue(hex[i + 1]);
        if (hi >= 0 && lo >= 0)
            out.append(quint8(hi << 4 | lo));
    }
    if (i < hex.size()) {
        const int v = hexDigitValue(hex[i]);
        if (v >= 0)
            out.append(quint8(v));
    }
    return out;
}

QString bytesToHex(const Bytes &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Three characters per byte less the trailing space, pre-filled with spaces, so two bytes take
    // five characters and only digit positions are written.
    QString out(bytes.size() * 3 - 1, u' ');
    QChar *p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        p[i * 3] = kHexDigits[bytes[i] >> 4];
        p[i * 3 + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    return out;
}

QString hexByte(quint8 value)
{
    const QChar digits[2] = {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
    return QString(digits, 2);
}

QString answerText(QByteArrayView bytes)
{
    // The input size is an upper bound, since each byte yields at most one character; the unused
    // tail is cut by truncate.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    qsizetype n = 0;
    qsizetype end = 0; // after the last character that is not a space or a line end
    for (const char c : bytes) {
        const auto b = quint8(c);
        // Printable ASCII except the '>' prompt; only these bytes move end, so trailing whitespace
        // is cut later.
        if (b > 0x20 && b <= 0x7E && b != '>') {
            out[n++] = QChar(b);
            end = n;
        } else if ((b == ' ' || b == '\r' || b == '\n') && n > 0) {
            out[n++] = QChar(b); // trimmed as it is copied: none before the first character
        }
    }
    text.truncate(end);
    return text;
}

bool isNoDataOrError(QStringView raw)
{
    // An empty or whitespace-only answer counts as no data.
    if (raw.trimmed().isEmpty())
        return true;
    // Upper-casing makes the match case-insensitive; a marker found anywhere in the text counts.
    const QString upper = raw.toString().toUpper();
    for (QLatin1StringView marker : {QLatin1StringView("NO DATA"), QLatin1StringView("UNABLE"),
                                     QLatin1StringView("CAN ERROR"), QLatin1StringView("BUS ERROR"),
                                     QLatin1StringView("STOPPED")}) {
        if (upper.contains(marker))
            return true;
    }
    return false;
}

QString nrcDescription(quint8 code)
{
    switch (code) {
    case 0x10: return QStringLiteral("generalReject");
    case 0x11: return QStringLiteral("serviceNotSupported");
    case 0x12: return QStringLiteral("subFunctionNotSupported");
    case 0x13: return QStringLiteral("incorrectMessageLength");
    case 0x22: return QStringLiteral("conditionsNotCorrect");
    case 0x24: return QStringLiteral("requestSequenceError");
    case 0x31: return QStringLiteral("requestOutOfRange");
    case 0x33: return QStringLiteral("securityAccessDenied");
    case 0x78: return QStringLiteral("responsePending");
    case 0x7E: return QStringLiteral("subFunctionNotSupportedInActiveSession");
    case 0x7F: return QStringLiteral("serviceNotSupportedInActiveSession");
    // Codes without a name in the switch share the generic text.
    default: return QStringLiteral("NRC");
    }
}

// ---- OBD-II mode 01 ----

std::optional<Bytes> decodePidBytes(QStringView raw, quint8 expectedPid)
{
    const Bytes p = extractIsoTpPayload(raw);
    // More than two bytes are required, so at least one data byte follows 41 and the PID; the
    // result starts after them.
    if (p.size() > 2 && p[0] == 0x41 && p[1] == expectedPid)
        return p.sliced(2);
    return std::nullopt;
}

namespace {

// A and B of a mode 01 answer, or nothing when the answer holds fewer than `need` data bytes.
struct PidData
{
    int a = 0;
    int b = 0;
};

std::optional<PidData> pidData(QStringView raw, quint8 pid, int need)
{
    const auto d = decodePidBytes(raw, pid);
    if (!d || d->size() < need)
        return std::nullopt;
    // B is read only when need > 1, so a one-byte PID never reads past its data; "41 0C 1A F8"
    // gives a = 26, b = 248.
    return PidData{(*d)[0], need > 1 ? int((*d)[1]) : 0};
}

} // namespace

std::optional<double> decodeRpm(QStringView raw)
{
    const auto d = pidData(raw, 0x0C, 2);
    // With a = 26 and b = 248, (6656 + 248) / 4 = 1726 rpm.
    return d ? std::optional(double(256 * d->a + d->b) / 4.0) : std::nullopt;
}

std::optional<double> decodeSpeedKmh(QStringView raw)
{
    const auto d = pidData(raw, 0x0D, 1);
    return d ? std::optional(double(d->a)) : std::nullopt;
}

std::optional<double> decodeMapKpa(QStringView raw)
{
    const auto d = pidData(raw, 0x0B, 1);
    return d ? std::optional(double(d->a)) : std::nullopt;
}

std::optional<double> decodeBaroKpa(QStringView raw)
{
    const auto d = pidData(raw, 0x33, 1);
    return d ? std::optional(double(d->a)) : std::nullopt;
}

std::optional<double> decodeCoolantC(QStringView raw)
{
    const auto d = pidData(raw, 0x05, 1);
    // Offset of 40: A = 0x5A (90) gives 50 °C.
    return d ? std::optional(double(d->a - 40)) : std::nullopt;
}

std::optional<double> decodeIatC(QStringView raw)
{
    const auto d = pidData(raw, 0x0F, 1);
    return d ? std::optional(double(d->a - 40)) : std::nullopt;
}

std::optional<double> decodePercentPid(QStringView raw, quint8 pid)
{
    const auto d = pidData(raw, pid, 1);
    // A = 255 gives 100 %; A = 128 gives 12800 / 255 ≈ 50.2 %.
    return d ? std::optional(double(d->a * 100) / 255.0) : std::nullopt;
}

std::optional<double> decodeMafGramsPerSec(QStringView raw)
{
    const auto d = pidData(raw, 0x10, 2);
    // Hundredths: A = 1, B = 0 gives 256 / 100 = 2.56 g/s.
    return d ? std::optional(double(256 * d->a + d->b) / 100.0) : std::nullopt;
}

std::optional<double> decodeRailPressureKpa(QStringView raw)
{
    const auto d = pidData(raw, 0x23, 2);
    // Ten kPa per count: A = 0x10, B = 0 gives 4096 · 10 = 40960 kPa.
    return d ? std::optional(double(10 * (256 * d->a + d->b))) : std::nullopt;
}

std::optional<double> decodeTorquePercent(QStringView raw)
{
    const auto d = pidData(raw, 0x62, 1);
    // Offset of 125: A = 125 gives 0 %, A = 0 gives −125 %.
    return d ? std::optional(double(d->a - 125)) : std::nullopt;
}

std::optional<double> decodeReferenceTorqueNm(QStringView raw)
{
    const auto d = pidData(raw, 0x63, 2);
    return d ? std::optional(double(256 * d->a + d->b)) : std::nullopt;
}

// ---- adapter voltage and text identifiers ----

std::optional<double> decodeBatteryVoltage(QStringView raw)
{
    // Built once, on first use. It takes the first number with one or two digits on each side of a
    // point: "12.6V" gives 12.6, while "12V" does not match.
    static const QRegularExpression re(QStringLiteral("([0-9]{1,2}\\.[0-9]{1,2})"));
    const QRegularExpressionMatch m = re.match(raw);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.capturedView(1).toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

std::optional<QString> decodeAsciiDid(QStringView raw, quint8 sidPositive)
{
    const Bytes p = extractIsoTpPayload(raw);
    // At least one byte must follow the answer's fixed head, and the first byte must be the
    // expected positive service.
    if (p.size() <= 3 || p[0] != sidPositive)
        return std::nullopt;
    // 22 xx xx answers repeat the two identifier bytes; mode 09 repeats the parameter only (its
    // item-count byte is unprintable and falls out below).
    const qsizetype skip = sidPositive == 0x62 ? 3 : 2;
    QString text;
    for (qsizetype i = skip; i < p.size(); ++i) {
        // Non-printable bytes are dropped, so an item-count byte or padding never reaches the
        // text.
        if (p[i] >= 0x20 && p[i] <= 0x7E)
            text.append(QChar(p[i]));
    }
    text = text.trimmed();
    // An answer with no printable content gives nullopt, not an empty string.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// ---- map read and switch ----

namespace {

QString immoHead() { return QStringLiteral("🔒 MAP 5 · IMMO LOCKED"); }
QString dot() { return QStringLiteral(" · "); }
QString safetyBlocked() { return QStringLiteral("Blocked by ECU safety: Stop engine (0 RPM) to arm IMMO"); }

KLControlSource sourceFromByte(quint8 b)
{
    // Any byte other than 00 and FF reads as obdApp; KLControlSources::fromRawValue instead
    // rejects unknown bytes.
    if (b == 0x00)
        return KLControlSource::steeringWheel;
    if (b == 0xFF)
        return KLControlSource::unknown;
    return KLControlSource::obdApp;
}

} // namespace

KLReadMapOutcome decodeReadActiveMap(QStringView raw)
{
    const Bytes p = extractIsoTpPayload(raw);
    const qsizetype n = p.size();
    KLReadMapOutcome out;
    out.rawHex = rawHexOf(p, raw);

    std::optional<quint8> mapByte;
    // Layout 62 FD 01 map [source] [flags] [version], with missing bytes defaulting to obdApp, 0
    // and 1; "62 FD 01 03 00 08" gives MAP 3, steering wheel, EEPROM, version 1.
    if (n >= 4 && p[0] == 0x62 && p[1] == 0xFD && p[2] == 0x01) {
        mapByte = p[3];
        out.controlSource = n >= 5 ? sourceFromByte(p[4]) : KLControlSource::obdApp;
        out.flags = n >= 6 ? p[5] : 0;
        out.protoVersion = n >= 7 ? p[6] : 1;
    } else if (n >= 5 && p[0] == 0x71 && p[1] == 0x01 && p[2] == 0xFD && p[3] == 0x02) {
        mapByte = p[4];
        if (n >= 7) {
            out.controlSource = sourceFromByte(p[5]);
            out.flags = p[6];
        } else {
            out.controlSource = KLControlSource::obdApp;
            out.flags = n == 6 ? p[5] : 0;
        }
        out.protoVersion = 2;
    }

    if (mapByte) {
        const int m = *mapByte;
        // Any recognised positive answer marks the patch as installed, even if the map byte is out
        // of range.
        out.patchInstalled = true;
        const QString source = KLControlSources::label(out.controlSource);
        // The immoArmed flag reports MAP 5 whatever the map byte says.
        if (m == 5 || (out.flags & KLMapFlag::immoArmed)) {
            out.activeMap = 5;
            out.summary = QStringLiteral("Active ") + immoHead()
                + ((out.flags & KLMapFlag::eepromPersisted) ? QStringLiteral(" (EEPROM)") : QString())
                + dot() + source;
        } else {
            // A byte outside 1..5 leaves activeMap empty; byte 0x07 gives a summary of "Active
            // SLOT 7 · ...".
            if (m >= 1 && m <= 5)
                out.activeMap = m;
            out.summary = QStringLiteral("Active ")
                + (m >= 1 && m <= 4 ? QStringLiteral("MAP ") : QStringLiteral("SLOT ")) + QString::number(m)
                + ((out.flags & KLMapFlag::eepromPersisted) ? QStringLiteral(" · EEPROM") : QString())
                + dot() + source
                + ((out.flags & KLMapFlag::coldCapped) ? QStringLiteral(" · COLD <70°C (Capped M2)") : QString());
        }
        return out;
    }

    // Only a negative answer to service 22 is read as an NRC; NRC 11, 12 and 31 are taken to mean
    // the ECU lacks the patch.
    if (n >= 3 && p[0] == 0x7F && p[1] == 0x22) {
        const quint8 c = p[2];
        out.nrc = c;
        switch (c) {
        case 0x11: case 0x12: case 0x31:
            out.summary = QStringLiteral("ECU online (EDC17) · Kylith Plexmap patch not yet flashed (NRC 0x")
                + hexByte(c) + u')';
            break;
        case 0x22:
            out.summary = QStringLiteral("ECU busy / conditions not met (NRC 0x22)");
            break;
        case 0x33:
            out.summary = QStringLiteral("ECU security gate locked (NRC 0x33)");
            break;
        default:
            out.summary = QStringLiteral("UDS ReadMap NRC 0x") + hexByte(c) + QStringLiteral(" (")
                + nrcDescription(c) + u')';
            break;
        }
        return out;
    }

    // Neither a positive nor a negative answer was found: the summary depends on whether the raw
    // text is empty or holds an adapter error marker.
    out.summary = isNoDataOrError(raw) ? QStringLiteral("No ECU response on 0x7E0/0x7E8 — verify ignition ON")
                                       : QStringLiteral("Unexpected response: ") + out.rawHex;
    return out;
}

KLMapSwitchOutcome decodeMapSwitch(int requestedSlot, QStringView raw, bool sentFd02Sub)
{
    const Bytes p = extractIsoTpPayload(raw);
    const qsizetype n = p.size();
    const int s = requestedSlot;
    // requestedSlot 0 is the hand-back, so a reply that reports no source is credited to the
    // steering wheel.
    const KLControlSource defaultSource = s == 0 ? KLControlSource::steeringWheel : KLControlSource::obdApp;

    KLMapSwitchOutcome out;
    out.requestedSlot = s;
    out.rawHex = rawHexOf(p, raw);

    // Positive answers to routine FD share 71 01 FD; the branches below tell the FD02 form from
    // the plain select form.
    if (n >= 4 && p[0] == 0x71 && p[1] == 0x01 && p[2] == 0xFD) {
        std::optional<int> applied;
        KLControlSource source = defaultSource;
        quint8 flags = 0;
        if (n == 4) {
            // In the FD02 form byte 3 echoes the 02 sub-command, so a short answer names no map.
            if (s != 0 && !sentFd02Sub)
                applied = p[3];
        } else if (sentFd02Sub || (p[3] == 0x02 && s != 0 && s != 2)) {
            // For s = 2 and the hand-back, a 02 in byte 3 is the select form's echo instead.
            applied = p[4];
            // Only the FD02 form carries a flags byte at index 5.
            flags = n >= 6 ? p[5] : 0;
            // The rpm-lock bit turns a positive frame into a failure, with NRC 0x22 filled in so
            // callers treat it like the ECU's own refusal.
            if (flags & KLMapFlag::rpmLockRejected) {
                out.success = false;
                out.appliedMap = applied;
                out.controlSource = source;
                out.flags = flags;
                out.patchInstalled = true;
                out.nrc = 0x22;
                out.summary = safetyBlocked();
                return out;
            }
        } else {
            // Select form: byte 4 is the applied map. A source byte at index 5 replaces the
            // default only when fromRawValue accepts it.
            applied = p[4];
            if (n >= 6) {
                if (const auto reported = KLControlSources::fromRawValue(p[5]))
                    source = *reported;
            }
        }

        out.success = true;
        out.patchInstalled = true;
        const bool eeprom = flags & KLMapFlag::eepromPersisted;
        // For any slot request other than the hand-back, an immoArmed flag or an applied 5 is
        // reported as MAP 5. Asking for 3 and getting back 5 rewrites requestedSlot to 5 and
        // forces obdApp.
        if (s == 5 || (s != 0 && ((flags & KLMapFlag::immoArmed) || applied == 5))) {
            out.requestedSlot = 5;
            out.appliedMap = 5;
            out.controlSource = KLControlSource::obdApp;
            out.flags = flags | KLMapFlag::immoArmed;
            out.summary = immoHead() + (eeprom ? QStringLiteral(" (EEPROM)") : QString())
                + QStringLiteral(" · NO-START ARMED");
        } else if (s == 0) {
            out.appliedMap = applied;
            out.controlSource = KLControlSource::steeringWheel;
            out.flags = flags;
            QString active;
            // A four-byte hand-back answer names no map, so the summary says "current slot".
            if (!applied)
                active = QStringLiteral("current slot");
            else if (*applied == 5)
                active = QStringLiteral("MAP 5 (IMMO)");
            else
                active = QStringLiteral("MAP ") + QString::number(*applied);
            out.summary = QStringLiteral("Returned to Cruise Stalk (Tempomat) · Active ") + active;
        } else {
            // When the answer named no map, the requested slot is reported as applied.
            out.appliedMap = applied.value_or(s);
            out.controlSource = source;
            out.flags = flags;
            out.summary = QStringLiteral("Requested MAP ") + QString::number(s) + QStringLiteral(" · Applied MAP ")
                + QString::number(*out.appliedMap) + (eeprom ? QStringLiteral(" (EEPROM)") : QString());
        }
        return out;
    }

    // Negative answers to service 31 imply the patch is present, unless the NRC is 11, 12 or 31.
    if (n >= 3 && p[0] == 0x7F && p[1] == 0x31) {
        const quint8 c = p[2];
        out.nrc = c;
        out.patchInstalled = true;
        if (c == 0x11 || c == 0x12 || c == 0x31) {
            out.patchInstalled = false;
            out.summary = QStringLiteral("Stock ECU detected · Kylith Plexmap TriCore patch not yet flashed (NRC 0x")
                + hexByte(c) + u')';
        } else if (c == 0x22 && s == 5) {
            out.flags = KLMapFlag::rpmLockRejected;
            out.summary = safetyBlocked();
        } else if (c == 0x22) {
            out.summary = QStringLiteral("Switch blocked by ECU safety gate (release pedal / idle) · NRC 0x22");
        } else {
            out.summary = QStringLiteral("ECU rejected routine · NRC 0x") + hexByte(c) + QStringLiteral(" (")
                + nrcDescription(c) + u')';
        }
        return out;
    }

    // Same fallback as the read path: no or error text versus an unrecognised frame shown as hex.
    out.summary = isNoDataOrError(raw) ? QStringLiteral("No response from 0x7E0 — verify ignition ON & adapter link")
                                       : QStringLiteral("Unrecognized ECU frame: ") + out.rawHex;
    return out;
}

// ---- fault codes ----

QString formatSaeDtc(quint8 b1, quint8 b2)
{
    static constexpr char16_t letters[] = u"PCBU";
    // The top two bits pick the letter, the next two give a digit 0..3, and three nibbles follow:
    // C1 00 gives "U0100", 00 87 gives "P0087".
    const QChar chars[5] = {letters[b1 >> 6], kHexDigits[(b1 >> 4) & 0x3], kHexDigits[b1 & 0x0F],
                            kHexDigits[b2 >> 4], kHexDigits[b2 & 0x0F]};
    return QString(chars, 5);
}

QList<KLFaultCode> decodeObdDtcs(QStringView raw, quint8 mode, KLFaultCode::Source source)
{
    QList<KLFaultCode> out;
    const Bytes p = extractIsoTpPayload(raw);
    // The positive service is mode + 0x40, so mode 03 expects 43.
    const quint8 positive = quint8(mode + 0x40);
    // The first occurrence anywhere in the payload, not only at index 0.
    const qsizetype at = p.indexOf(positive);
    if (at < 0)
        return out;
    qsizetype i = at + 1;
    // CAN answers carry a count byte first; the legacy form is pairs only.
    if ((p.size() - i) % 2 == 1)
        ++i;
    const QString prefix = KLFaultCode::rawValue(source) + u'-';
    for (; i + 1 < p.size(); i += 2) {
        if (p[i] == 0 && p[i + 1] == 0)
            continue; // filler
        KLFaultCode f;
        f.code = formatSaeDtc(p[i], p[i + 1]);
        // Prefixed with the source's raw value, so the same code from stored and pending reads
        // keeps distinct ids.
        f.id = prefix + f.code;
        f.source = source;
        f.description = lookupDtcDescription(f.code);
        // Every code from these modes is filed under engine module 01.
        f.moduleCode = QStringLiteral("01");
        f.moduleName = QStringLiteral("01 Engine");
        f.isActive = true;
        out.append(f);
    }
    return out;
}

QList<KLFaultCode> decodeUds1902Dtcs(QStringView raw, QStringView expectedHeader, const QString &moduleCode,
                                     const QString &moduleName)
{
    QList<KLFaultCode> out;
    const Bytes p = extractIsoTpPayload(raw, expectedHeader);
    // More than six bytes are needed: 59 02, the mask, and at least one four-byte record.
    if (p.size() <= 6 || p[0] != 0x59 || p[1] != 0x02)
        return out;
    // Byte 2 is the availability mask; records of DTC high, middle, failure type, status follow.
    for (qsizetype i = 3; i + 3 < p.size(); i += 4) {
        const quint8 high = p[i], middle = p[i + 1], ftb = p[i + 2], status = p[i + 3];
        if (high == 0 && middle == 0 && ftb == 0)
            continue;
        KLFaultCode f;
        f.code = formatSaeDtc(high, middle);
        // The id includes the module and the failure type, so one code with two failure types
        // gives two entries.
        f.id = QStringLiteral("UDS-") + moduleCode + u'-' + f.code + u'-' + hexByte(ftb);
        f.source = KLFaultCode::Source::uds;
        f.ftb = ftb;
        f.statusMask = status;
        f.description = lookupDtcDescription(f.code);
        f.moduleCode = moduleCode;
        f.moduleName = moduleName;
        f.isActive = (status & 0x01) || (status & 0x08); // test failed, or confirmed
        out.append(f);
    }
    return out;
}

QString lookupDtcDescription(QStringView code)
{
    // A linear scan for an exact match in the catalogue, which takes precedence over the family
    // texts below.
    for (const DtcCatalogueEntry &e : knownDtcs()) {
        if (e.code == code)
            return e.description.toString();
    }
    if (code.startsWith(u'P')) {
        // Used only when the code is not in the catalogue; P0420, for example, falls into the P04
        // family.
        if (code.startsWith(u"P00") || code.startsWith(u"P01") || code.startsWith(u"P02"))
            return QStringLiteral("Powertrain — Fuel, Air Metering or Boost Circuit");
        if (code.startsWith(u"P03"))
            return QStringLiteral("Powertrain — Ignition / Glow / Misfire System");
        if (code.startsWith(u"P04"))
            return QStringLiteral("Powertrain — Auxiliary Emission (EGR / DPF / Catalyst)");
        if (code.startsWith(u"P05"))
            return QStringLiteral("Powertrain — Vehicle Speed / Idle / Cruise Control");
        if (code.startsWith(u"P06"))
            return QStringLiteral("Powertrain — ECU / Internal Control Module");
        if (code.startsWith(u"P07") || code.startsWith(u"P08"))
            return QStringLiteral("Powertrain — Transmission / Drivetrain");
        if (code.startsWith(u"P1") || code.startsWith(u"P2") || code.startsWith(u"P3"))
            return QStringLiteral("VAG / Bosch EDC17 Manufacturer-Specific Powertrain Fault");
        // Any other P prefix, such as P09 or P4, gets the generic powertrain text.
        return QStringLiteral("Powertrain Diagnostic Fault");
    }
    if (code.startsWith(u'C'))
        return QStringLiteral("Chassis / ABS / ESP Subsystem Fault");
    if (code.startsWith(u'B'))
        return QStringLiteral("Body / Comfort / Immobilizer Subsystem Fault");
    if (code.startsWith(u'U'))
        return QStringLiteral("CAN / Network Communication Fault");
    // Reached for an empty code or an unknown leading letter, which keeps the result non-empty.
    return QStringLiteral("Diagnostic Trouble Code");
}

} // namespace KLObdProtocol
