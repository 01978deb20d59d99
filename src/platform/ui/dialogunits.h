#pragma once
// Dialog layouts given in dialog units: a quarter of the font's average character width across,
// an eighth of its height down.
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QWidget>

class CDialogUnits {
public:
    explicit CDialogUnits(const QWidget& dialog)
    {
        const QFontMetrics fm(dialog.font());
        const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_baseX = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
        m_baseY = fm.height();
        if (m_baseX <= 0)
            m_baseX = 6;
        if (m_baseY <= 0)
            m_baseY = 13;
    }
    int X(int dlu) const { return (dlu * m_baseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * m_baseY + 4) / 8; }
    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

private:
    int m_baseX = 6;
    int m_baseY = 13;
};
