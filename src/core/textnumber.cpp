/*
 * Reads a leading decimal integer the way atoi does, but saturates where atoi would overflow.
 */
#include "core/textnumber.h"

#include <climits>

long long LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isSpace = [](QChar c) {
        const char16_t u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    bool overflow = false;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        // Overflow is tested before the multiply; once it is set, later digits are still consumed
        // but ignored. "-9223372036854775808" sets it on its last digit and so gives LLONG_MIN.
        const int digit = text[i].unicode() - '0';
        if (value > (LLONG_MAX - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        ++i;
    }
    if (overflow)
        return negative ? LLONG_MIN : LLONG_MAX;
    return negative ? -value : value;
}
