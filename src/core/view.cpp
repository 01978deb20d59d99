/*
 * Ties a view to the document it may belong to: the destructor removes the view from the document,
 * and IsWorkView asks the document which view of this class it holds.
 */
#include "core/view.h"

#include "core/corvanerv1doc.h"

#include <QLabel>
#include <QVBoxLayout>

CView::CView(QWidget* parent) : QWidget(parent) {}

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

bool CView::IsWorkView() const { return m_pDocument && m_pDocument->GetView(metaObject()) == this; }

void ShowPlaceholder(CView* view)
{
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(QString::fromLatin1(view->metaObject()->className()), view);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
