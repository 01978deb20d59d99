#include "app/panes/homeview.h"

#include <QPaintEvent>
#include <QPainter>

CHomeView::CHomeView(std::vector<Text> texts, QWidget* parent) : CView(parent), m_texts(std::move(texts))
{
    // The paint fills every pixel; a resize repaints the whole view.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont CHomeView::HomeFont(const QString& family, int pointSize, bool heavy)
{
    QFont font(family);
    font.setPointSize(pointSize);
    // A heavy family ("Arial Black") falls back to the heaviest face of the stand-in.
    if (heavy)
        font.setWeight(QFont::Black);
    font.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
    return font;
}

QPoint CHomeView::TextPosition(size_t i, const QSize& size) const
{
    const Text& t = m_texts.at(i);
    return {static_cast<int>(size.width() / t.xDivisor + t.dx), static_cast<int>(size.height() / t.yDivisor + t.dy)};
}

void CHomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background());
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const Text& t = m_texts[i];
        painter.setFont(t.font);
        painter.setPen(t.colour);
        // The corner is the top of the text's line, not its baseline.
        const QPoint corner = TextPosition(i, size());
        painter.drawText(QRect(corner, QSize(100000, 100000)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t.text);
    }
}
