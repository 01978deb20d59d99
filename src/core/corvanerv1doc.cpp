#include "core/corvanerv1doc.h"

#include "core/view.h"

CCorvaneRV1Doc::CCorvaneRV1Doc(QObject* parent) : QObject(parent), m_strTitle(FixedTitle()) {}

CCorvaneRV1Doc::~CCorvaneRV1Doc()
{
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
}

void CCorvaneRV1Doc::SetTitle(const QString&) { m_strTitle = FixedTitle(); }

void CCorvaneRV1Doc::SetPathName(const QString& path)
{
    m_strPathName = path;
    SetTitle(path);
}

bool CCorvaneRV1Doc::OnNewDocument()
{
    m_strPathName.clear();
    SetTitle(QString());
    return true;
}

void CCorvaneRV1Doc::Serialize(QDataStream&) {}

CView* CCorvaneRV1Doc::GetView(const QMetaObject* pClass) const
{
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
    if (pView->m_pDocument && pView->m_pDocument != this)
        pView->m_pDocument->RemoveView(pView);
    m_viewList.append(pView);
    pView->m_pDocument = this;
}

void CCorvaneRV1Doc::RemoveView(CView* pView)
{
    if (m_viewList.removeOne(pView))
        pView->m_pDocument = nullptr;
}
