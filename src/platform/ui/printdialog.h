#pragma once
// Printing behind one seam, as the message boxes and file dialogs are: the program shows Qt's
// print and print preview dialogs and prints to the system's default printer; tests answer the
// dialogs and choose the printer instead.
#include <functional>

class QPrinter;
class QWidget;

namespace ui {

enum class PrintDialogKind { Print, Preview };

// Draws the pages of a print job on the printer given (the preview calls it for each rendering).
using PrintPainter = std::function<void(QPrinter* printer)>;

struct PrintDialogRequest {
    PrintDialogKind kind = PrintDialogKind::Print;
    QPrinter* printer = nullptr;  // the printer the dialog sets up
    QWidget* owner = nullptr;     // nullptr: none (see ui::ModalParent)
    PrintPainter paint;           // Preview: what the preview shows
};

// Print: true when the user chose to print (the printer then holds the choices); Preview: the
// return value is not used.
using PrintDialogHandler = std::function<bool(const PrintDialogRequest&)>;
// Routes every print dialog to handler instead; an empty handler restores the dialogs. Returns the
// handler installed before. GUI thread.
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);

// The print dialog for printer, modal: true when the user chose to print. GUI thread.
bool RunPrintDialog(QPrinter& printer, QWidget* owner);
// The print preview of paint's pages on printer, modal, until it is closed; the engineer may
// print from it. GUI thread.
void RunPrintPreview(QPrinter& printer, QWidget* owner, const PrintPainter& paint);

// Sets printer to the system's default printer; false when there is none.
using DefaultPrinterHandler = std::function<bool(QPrinter& printer)>;
// Replaces the choice of the default printer; an empty handler restores it. Returns the one before.
DefaultPrinterHandler SetDefaultPrinterHandler(DefaultPrinterHandler handler);
bool SelectDefaultPrinter(QPrinter& printer);

} // namespace ui
