#pragma once
// Numbers typed or stored as text, read the way the C library's atoi reads them.
#include <QString>

// Skips leading white space, takes an optional sign and the digits up to the first other
// character; no digit gives 0. A number beyond 64 bits saturates.
long long LeadingInteger(const QString& text);
