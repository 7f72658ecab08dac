/*
 * Formats printf-style text with the C locale installed on the calling thread and puts the
 * previous locale back afterwards. It tries a 256-byte stack buffer first; longer output is
 * formatted again into a heap buffer sized from the first count. A negative count gives an empty
 * string.
 */
#include "link/CFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

QString klFormat(const char *format, ...)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);

    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    QString out;
    if (n >= 0 && size_t(n) < sizeof buffer) {
        out = QString::fromUtf8(buffer, n);
    } else if (n >= 0) {
        QByteArray big(n + 1, Qt::Uninitialized);
        // The first vsnprintf consumed the argument list, so it is started again.
        va_start(args, format);
        std::vsnprintf(big.data(), size_t(big.size()), format, args);
        va_end(args);
        out = QString::fromUtf8(big.constData(), n);
    }
    uselocale(previous);
    return out;
}
