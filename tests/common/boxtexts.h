#pragma once
// Message-box texts that tests of several folders expect.
#include <QString>

// The refusal of a command while a data exchange runs.
inline const QString kBusy = QStringLiteral("请先暂停数据交换线程！");
