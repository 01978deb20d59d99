/*
 * Runs the print dialog, the print preview and the choice of default printer through replaceable
 * handlers, as the file dialogs do. A set handler gets a request describing the dialog; otherwise
 * the Qt dialog is run through ExecModalBox. Each Set function returns the handler installed
 * before.
 */
#include "platform/ui/printdialog.h"

#include "platform/ui/messagebox.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace ui {
namespace {
PrintDialogHandler g_printHandler;
DefaultPrinterHandler g_defaultPrinterHandler;
} // namespace

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler)
{
    PrintDialogHandler previous = std::move(g_printHandler);
    g_printHandler = std::move(handler);
    return previous;
}

bool RunPrintDialog(QPrinter& printer, QWidget* owner)
{
    if (g_printHandler) {
        // Called through a copy, so a handler that replaces itself does not destroy the function
        // while it runs.
        PrintDialogHandler handler = g_printHandler;
        return handler({PrintDialogKind::Print, &printer, owner, {}});
    }
    auto* dialog = new QPrintDialog(&printer, ModalParent(owner));
    return ExecModalBox(dialog) == QDialog::Accepted;
}

void RunPrintPreview(QPrinter& printer, QWidget* owner, const PrintPainter& paint)
{
    if (g_printHandler) {
        PrintDialogHandler handler = g_printHandler;
        handler({PrintDialogKind::Preview, &printer, owner, paint});
        return;
    }
    auto* dialog = new QPrintPreviewDialog(&printer, ModalParent(owner));
    // The preview asks for the pages each time it renders; with an empty paint the pages stay
    // blank.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [paint](QPrinter* target) {
        if (paint)
            paint(target);
    });
    ExecModalBox(dialog);
}

DefaultPrinterHandler SetDefaultPrinterHandler(DefaultPrinterHandler handler)
{
    DefaultPrinterHandler previous = std::move(g_defaultPrinterHandler);
    g_defaultPrinterHandler = std::move(handler);
    return previous;
}

bool SelectDefaultPrinter(QPrinter& printer)
{
    if (g_defaultPrinterHandler) {
        DefaultPrinterHandler handler = g_defaultPrinterHandler;
        return handler(printer);
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a default printer the printer is left as it was.
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    return true;
}

} // namespace ui
