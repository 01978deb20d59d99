#include "scope/propertieswnd.h"

CPropertiesWnd::CPropertiesWnd(QWidget* parent)
    : CDockablePane(QStringLiteral("示波器设置"), QStringLiteral("Properties"), parent)
{
    setWidget(MakePlaceholder(QStringLiteral("CPropertiesWnd"), this));
}
