/*
 * Keeps the one document's file path and fixed title, and the list of views attached to it, whose
 * m_pDocument back-pointers it keeps in step with that list. Opening only probes the file and
 * saving writes what Serialize writes, which is nothing. Both record the path only when they
 * succeed. AddView and RemoveView keep a view listed in at most one document, and the destructor
 * detaches whatever is still listed.
 */
#include "core/corvanerv1doc.h"

#include "core/view.h"
#include "platform/files/regularfile.h"

#include <QDataStream>

CCorvaneRV1Doc::CCorvaneRV1Doc(QObject* parent) : QObject(parent), m_strTitle(FixedTitle()) {}

CCorvaneRV1Doc::~CCorvaneRV1Doc()
{
    // The views are not owned: clearing each back-pointer keeps a view that outlives the document
    // from pointing at a deleted one.
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
}

void CCorvaneRV1Doc::SetTitle(const QString&) { m_strTitle = FixedTitle(); }

void CCorvaneRV1Doc::SetPathName(const QString& path)
{
    m_strPathName = path;
    // SetTitle puts the fixed title back, so only the path changes here.
    SetTitle(path);
}

bool CCorvaneRV1Doc::OnNewDocument()
{
    m_strPathName.clear();
    SetTitle(QString());
    return true;
}

bool CCorvaneRV1Doc::OnOpenDocument(const QString& path, QString* error, bool* missing)
{
    // The document holds no data: the file is only opened.
    const platform::FileReadStatus status = platform::ProbeRegularFile(path);
    // *missing is written on success too (false), so a caller may read it after any call.
    if (missing)
        *missing = status == platform::FileReadStatus::Missing;
    if (status != platform::FileReadStatus::Ok) {
        if (error) {
            switch (status) {
            case platform::FileReadStatus::Missing: *error = QStringLiteral("文件不存在！\n%1").arg(path); break;
            case platform::FileReadStatus::NotRegular:
                *error = QStringLiteral("所选的不是普通文件（管道、设备或文件夹），无法打开！\n%1").arg(path);
                break;
            default: *error = QStringLiteral("文件无法打开！\n%1").arg(path); break;
            }
        }
        return false;
    }
    SetPathName(path);
    return true;
}

bool CCorvaneRV1Doc::OnSaveDocument(const QString& path, QString* error)
{
    // Writing to a FIFO would wait for a reader, writing to a device would act on it: only a
    // regular file is replaced.
    const platform::FileSaveStatus status = platform::SaveRegularFile(path, [this](QIODevice& file) {
        QDataStream ar(&file);
        Serialize(ar);
        // The lambda reports whether the stream met no error while writing.
        return ar.status() == QDataStream::Ok;
    });
    if (status != platform::FileSaveStatus::Ok) {
        if (error)
            *error = platform::FileSaveFailedText(status, path);
        return false;
    }
    SetPathName(path);
    return true;
}

void CCorvaneRV1Doc::Serialize(QDataStream&) {}

CView* CCorvaneRV1Doc::GetView(const QMetaObject* pClass) const
{
    // For views [A, B] where neither is pClass, the loop ends with last = B and B is returned;
    // with no views it stays nullptr.
    CView* last = nullptr;
    for (CView* view : m_viewList) {
        last = view;
        if (pClass && view->metaObject()->inherits(pClass))
            return view;
    }
    return last;
}

void CCorvaneRV1Doc::AddView(CView* pView)
{
    if (!pView || m_viewList.contains(pView))
        return;
    // A view that is moving from another document is taken out of that list first.
    if (pView->m_pDocument && pView->m_pDocument != this)
        pView->m_pDocument->RemoveView(pView);
    m_viewList.append(pView);
    pView->m_pDocument = this;
}

void CCorvaneRV1Doc::RemoveView(CView* pView)
{
    // The back-pointer is cleared only when the view was listed here, so removing a foreign view
    // leaves its own document's link alone.
    if (m_viewList.removeOne(pView))
        pView->m_pDocument = nullptr;
}
