#pragma once
// The document's first view, created with the main frame and replaced by the first view switch.
#include "core/view.h"

#include <QString>

class QPainter;
class QPrinter;

class CCorvaneRV1View : public CView {
    Q_OBJECT
public:
    explicit CCorvaneRV1View(QWidget* parent = nullptr);

    // Draws nothing, on the screen and on a page.
    static void OnDraw(QPainter* pDC);

    // Printing the view: a job is one page, drawn by OnDraw, so an empty page. The view itself is
    // gone after the first view switch; these print its page whichever view is the work view.
    // docName names the job; owner owns the dialogs. GUI thread.
    // ID_FILE_PRINT: the print dialog, then the job. False when cancelled or not printed.
    static bool OnFilePrint(QWidget* owner, const QString& docName);
    // ID_FILE_PRINT_DIRECT: the job on the default printer, without a dialog; without a default
    // printer the print dialog asks first.
    static bool OnFilePrintDirect(QWidget* owner, const QString& docName);
    // ID_FILE_PRINT_PREVIEW: the page in the print preview, which can print it too.
    static void OnFilePrintPreview(QWidget* owner, const QString& docName);
    // Prints the job's pages on printer. False, with a box, when the printer cannot start.
    static bool OnPrint(QPrinter* printer, QWidget* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The "Edit" menu: cut, copy, paste.
    void contextMenuEvent(QContextMenuEvent* event) override;
};
