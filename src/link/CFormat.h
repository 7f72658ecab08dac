#pragma once
#include <QString>

// printf-style formatting with "." as the decimal separator whatever the user's locale
// (QCoreApplication switches the C library to the user's locale on Unix).
QString klFormat(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
