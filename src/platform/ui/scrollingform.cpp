/*
 * Places a margin-free scroll area in the owner and returns the form widget inside it;
 * widgetResizable stretches the form to fit and scrolls when it needs more room.
 */
#include "platform/ui/scrollingform.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

QWidget* MakeScrollingForm(QWidget* owner)
{
    // Passing owner installs this as owner's layout, which Qt does only when owner has no layout
    // yet.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* form = new QWidget(scroll);
    scroll->setWidget(form);
    return form;
}

} // namespace ui
