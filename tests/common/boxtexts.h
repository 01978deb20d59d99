#pragma once
// Message-box texts that tests of several folders expect.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The refusal of a command while a data exchange runs.
inline const QString kBusy = QStringLiteral("请先暂停数据交换线程！");

// True when text, with the names given (tables, columns, files) taken out, holds no Latin word: no
// English of the database reached it.
inline bool HoldsNoEnglish(QString text, const QStringList& names = {})
{
    for (const QString& name : names)
        text.remove(name);
    static const QRegularExpression kWord(QStringLiteral("[A-Za-z]{2,}"));
    return !text.contains(kWord);
}
