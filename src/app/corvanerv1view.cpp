#include "app/corvanerv1view.h"

#include <QContextMenuEvent>
#include <QMenu>

CCorvaneRV1View::CCorvaneRV1View(QWidget* parent) : CView(parent) {}

void CCorvaneRV1View::paintEvent(QPaintEvent*) {}

void CCorvaneRV1View::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setTitle(QStringLiteral("Edit"));
    menu.addAction(QStringLiteral("Cu&t\tCtrl+X"));
    menu.addAction(QStringLiteral("&Copy\tCtrl+C"));
    menu.addAction(QStringLiteral("&Paste\tCtrl+V"));
    menu.exec(event->globalPos());
}
