/*
 * The document's first view draws nothing, and its static print functions print that empty page
 * through a QPrinter. OnFilePrint asks with the print dialog, OnFilePrintDirect tries the default
 * printer first, and the preview calls OnPrint for each rendering. All three paths end in OnPrint,
 * which starts a painter on the printer and lets OnDraw draw.
 */
#include "app/corvanerv1view.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/printdialog.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>

CCorvaneRV1View::CCorvaneRV1View(QWidget* parent) : CView(parent) {}

void CCorvaneRV1View::OnDraw(QPainter*) {}

// Screen painting and printing both go through the same OnDraw.
void CCorvaneRV1View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnDraw(&painter);
}

bool CCorvaneRV1View::OnPrint(QPrinter* printer, QWidget* owner)
{
    // The first page begins with the painter; the view's draw ends the job.
    QPainter painter;
    if (!painter.begin(printer)) {
        ui::ShowMessageBox(owner, QStringLiteral("无法启动打印作业！"));
        return false;
    }
    OnDraw(&painter);
    // end() finishes the job, and its result is the function's result.
    return painter.end();
}

bool CCorvaneRV1View::OnFilePrint(QWidget* owner, const QString& docName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(docName);
    if (!ui::RunPrintDialog(printer, owner))
        return false;
    return OnPrint(&printer, owner);
}

bool CCorvaneRV1View::OnFilePrintDirect(QWidget* owner, const QString& docName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(docName);
    // The dialog appears only when no default printer can be selected, and cancelling it ends with
    // false.
    if (!ui::SelectDefaultPrinter(printer) && !ui::RunPrintDialog(printer, owner))
        return false;
    return OnPrint(&printer, owner);
}

void CCorvaneRV1View::OnFilePrintPreview(QWidget* owner, const QString& docName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(docName);
    // owner is captured by value, and each time the preview calls the lambda it draws the page
    // onto that call's printer target.
    ui::RunPrintPreview(printer, owner, [owner](QPrinter* target) { OnPrint(target, owner); });
}

void CCorvaneRV1View::contextMenuEvent(QContextMenuEvent* event)
{
    // Made with new: should the view go while the menu is open, the menu goes with it.
    QPointer<QMenu> menu = new QMenu(this);
    menu->setTitle(QStringLiteral("Edit"));
    menu->addAction(QStringLiteral("Cu&t\tCtrl+X"));
    menu->addAction(QStringLiteral("&Copy\tCtrl+C"));
    menu->addAction(QStringLiteral("&Paste\tCtrl+V"));
    menu->exec(event->globalPos());
    // exec blocks while the menu is open; if the view was deleted meanwhile, the QPointer is null
    // and delete does nothing.
    delete menu;
}
