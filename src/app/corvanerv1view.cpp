#include "app/corvanerv1view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

CCorvaneRV1View::CCorvaneRV1View(QWidget* parent) : CView(parent) {}

void CCorvaneRV1View::paintEvent(QPaintEvent*) {}

void CCorvaneRV1View::contextMenuEvent(QContextMenuEvent* event)
{
    // Made with new: should the view go while the menu is open, the menu goes with it.
    QPointer<QMenu> menu = new QMenu(this);
    menu->setTitle(QStringLiteral("Edit"));
    menu->addAction(QStringLiteral("Cu&t\tCtrl+X"));
    menu->addAction(QStringLiteral("&Copy\tCtrl+C"));
    menu->addAction(QStringLiteral("&Paste\tCtrl+V"));
    menu->exec(event->globalPos());
    delete menu;
}
