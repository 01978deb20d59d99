// The main frame's document commands (new, open, save, the recent documents) and printing.
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"

#include "app/corvanerv1view.h"
#include "core/corvanerv1doc.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>

namespace {
// The document template has no filter of its own.
const QString kDocumentFilter = QStringLiteral("All Files (*)");

// True when saving the empty document to path loses nothing: no file there yet, or an empty one.
bool SavingLosesNothing(const QString& path)
{
    // A path that holds a non-empty file, or a directory, counts as losing something: a 0-byte
    // file passes, a 10-byte file does not.
    const QFileInfo file(path);
    return !file.exists() || (file.isFile() && file.size() == 0);
}
} // namespace

void CMainFrame::InstallAccelerators()
{
    // Each standard key becomes a window-wide action on the frame that calls OnCommand with the
    // document command id, so a key press takes the same route as the command itself.
    const struct {
        int id;
        QKeySequence::StandardKey key;
    } keys[] = {
        {ID_FILE_NEW, QKeySequence::New},
        {ID_FILE_OPEN, QKeySequence::Open},
        {ID_FILE_SAVE, QKeySequence::Save},
        {ID_FILE_PRINT, QKeySequence::Print},
    };
    for (const auto& k : keys) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("Accelerator%1").arg(k.id));
        action->setShortcuts(k.key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(k.id);
        // The id is copied because the lambda outlives the loop's local array.
        const int id = k.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        addAction(action);
    }
}

void CMainFrame::OnFileNew()
{
    m_pDocument->OnNewDocument();
}

bool CMainFrame::OnFileOpen()
{
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogKind::Open;
    request.owner = this;
    request.filter = kDocumentFilter;
    const std::optional<QString> path = ui::RunFileDialog(request);
    // A cancelled dialog gives no path and returns false without touching the document.
    return path && OpenDocumentFile(*path);
}

bool CMainFrame::OpenDocumentFile(const QString& path)
{
    QString error;
    // On failure the document's own error text is shown and the recent list stays as it was.
    if (!m_pDocument->OnOpenDocument(path, &error)) {
        ui::ShowMessageBox(this, error);
        return false;
    }
    AddToRecentFileList(path);
    return true;
}

bool CMainFrame::OnFileSave()
{
    QString path = m_pDocument->GetPathName();
    // The dialog is skipped only for a named document whose file is absent or empty; an untitled
    // document, or one whose file has content, always goes through the dialog first.
    if (path.isEmpty() || !SavingLosesNothing(path)) {
        ui::FileDialogRequest request;
        request.kind = ui::FileDialogKind::Save;
        request.owner = this;
        request.filter = kDocumentFilter;
        // The dialog opens in the folder of the current file.
        if (!path.isEmpty())
            request.folder = QFileInfo(path).absolutePath();
        const std::optional<QString> chosen = ui::RunFileDialog(request);
        if (!chosen)
            return false;
        path = *chosen;
    }
    QString error;
    if (!m_pDocument->OnSaveDocument(path, &error)) {
        ui::ShowMessageBox(this, error);
        return false;
    }
    AddToRecentFileList(path);
    return true;
}

QString CMainFrame::RecentFileGoneText(const QString& path)
{
    return QStringLiteral("文件不存在，已从最近使用的文档列表中删除！\n%1").arg(path);
}

bool CMainFrame::OnOpenRecentFile(int nIndex)
{
    const QStringList& entries = m_recentFiles.Entries();
    // An index outside the list returns false without a message.
    if (nIndex < 0 || nIndex >= entries.size())
        return false;
    const QString path = entries.at(nIndex);
    QString error;
    bool missing = false;
    if (!m_pDocument->OnOpenDocument(path, &error, &missing)) {
        // A file that is there but cannot be opened keeps its entry.
        if (missing) {
            // The entry is removed, written out and taken off the application button before the
            // box appears, so the list is already current while the box is open.
            m_recentFiles.Remove(nIndex);
            m_recentFiles.WriteList();
            UpdateRecentDocuments();
            error = RecentFileGoneText(path);
        }
        ui::ShowMessageBox(this, error);
        return false;
    }
    // A successful open adds the path to the recent list again.
    AddToRecentFileList(path);
    return true;
}

void CMainFrame::AddToRecentFileList(const QString& path)
{
    m_recentFiles.Add(path);
    m_recentFiles.WriteList();
    UpdateRecentDocuments();
}

void CMainFrame::UpdateRecentDocuments()
{
    // The entries are stored and written even when there is no application button to show them.
    if (m_MainButton)
        m_MainButton->SetRecentDocuments(m_recentFiles.Entries());
}

// The three print commands differ only in the view function they call; each passes the document's
// title.
void CMainFrame::OnFilePrint() { CCorvaneRV1View::OnFilePrint(this, m_pDocument->GetTitle()); }

void CMainFrame::OnFilePrintDirect() { CCorvaneRV1View::OnFilePrintDirect(this, m_pDocument->GetTitle()); }

void CMainFrame::OnFilePrintPreview() { CCorvaneRV1View::OnFilePrintPreview(this, m_pDocument->GetTitle()); }
