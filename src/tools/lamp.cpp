/*
 * Draws an indicator lamp as a 22 by 22 pixmap: a green disc when lit, a grey one when dark, and a
 * thick red ring while failing. The lit and failing flags are copied into dynamic properties and
 * the tooltip each time the lamp is redrawn. SetLit and SetFailing redraw only when the value
 * changes. ShowIoLamps applies one poll's bits to the input and output lamp arrays.
 */
#include "tools/lamp.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap LampPixmap(bool lit, bool failing)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(failing ? QPen(QColor(0xE0, 0x20, 0x20), 3.0) : QPen(QColor(0x40, 0x40, 0x40), 1.5));
    painter.setBrush(lit ? QColor(0x20, 0xE0, 0x20) : QColor(0x50, 0x50, 0x50));
    painter.drawEllipse(QRectF(2, 2, 18, 18));
    return pixmap;
}

} // namespace

CLamp::CLamp(const QString& objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    Redraw();
}

void CLamp::SetLit(bool lit)
{
    if (m_bLit == lit)
        return;
    m_bLit = lit;
    Redraw();
}

void CLamp::SetFailing(bool failing)
{
    if (m_bFailing == failing)
        return;
    m_bFailing = failing;
    Redraw();
}

void CLamp::Redraw()
{
    setProperty("lit", m_bLit);
    setProperty("failing", m_bFailing);
    setToolTip(m_bFailing ? FailingText() : QString());
    setPixmap(LampPixmap(m_bLit, m_bFailing));
}

namespace {

// Lamp i takes bit i of bits, so bits 0b0101 with count 4 lights lamps 0 and 2. On a failed read
// the lit state is left as last set, and only the failing mark changes.
void ShowPort(CLamp* const* lamps, int count, int bits, bool failed)
{
    for (int i = 0; i < count; ++i) {
        if (!failed)
            lamps[i]->SetLit((bits >> i) & 1);
        lamps[i]->SetFailing(failed);
    }
}

} // namespace

void ShowIoLamps(CLamp* const (&inputs)[8], CLamp* const (&outputs)[4], int inputBits, int outputBits,
                 bool inputsFailed, bool outputsFailed)
{
    ShowPort(inputs, 8, inputBits, inputsFailed);
    ShowPort(outputs, 4, outputBits, outputsFailed);
}
