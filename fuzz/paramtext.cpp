// The parameter text file reader on any bytes. What it accepts must survive the writer: written
// again and read back, the same group and values.
#include "params/paramtextfile.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ParamTextContent content;
    QString message;
    if (!ParseParamText(bytes, content, &message)) {
        if (message.isEmpty())
            std::abort();  // a refusal says why
        return 0;
    }
    if (content.group != 5 && ParamTextRowCount(content.group) != static_cast<int>(content.values.size()))
        std::abort();
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    const std::string text = FormatParamText(content.values, content.group, MakeParamTextCheck(123, 456), when);
    ParamTextContent again;
    if (!ParseParamText(QByteArray::fromStdString(text), again, &message) || again.group != content.group ||
        again.values != content.values)
        std::abort();
    return 0;
}
