/*
 * Keeps the status bar's panes in m_panes, index for index: entry 0 stands for the QStatusBar
 * message area and holds only an id, and each later entry owns a container widget with an icon
 * label and a text label, added as a permanent widget at the right. SetIndicators tears down and
 * rebuilds that list. Every other method addresses a pane by index and checks the range first,
 * sending index 0 to showMessage or currentMessage and handling icons for segments only.
 * CommandToIndex maps an id back to the index they take.
 */
#include "platform/ui/statusbar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
// Side of the icon label and of the pixmap drawn into it; it also sets part of a segment's minimum
// width.
constexpr int kIconSize = 16;
}

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(true); }

bool CStatusBar::SetIndicators(const std::vector<Indicator>& indicators)
{
    // An empty list returns before anything is torn down, so the old panes stay as they were.
    if (indicators.empty())
        return false;
    // The message pane entry has no widget, so only segments are removed and deleted; deleting the
    // container also deletes its child labels through Qt's parent ownership.
    for (Pane& pane : m_panes) {
        if (pane.widget) {
            removeWidget(pane.widget);
            delete pane.widget;
        }
    }
    m_panes.clear();
    clearMessage();

    // Worked: {{0,""},{5,"A"},{7,""}} gives three entries: index 0 with id 0 and no widget, index
    // 1 with id 5 showing "A", and index 2 with id 7, empty but still 40 pixels wide.
    Pane message;
    message.id = indicators.front().id;
    m_panes.push_back(message);
    if (!indicators.front().text.isEmpty())
        showMessage(indicators.front().text);

    for (size_t i = 1; i < indicators.size(); ++i) {
        Pane pane;
        pane.id = indicators[i].id;
        pane.widget = new QWidget(this);
        // Object names follow the indicator index, "pane1", "pane2" and so on; the message pane
        // has none.
        pane.widget->setObjectName(QStringLiteral("pane%1").arg(i));
        auto* layout = new QHBoxLayout(pane.widget);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(3);
        pane.icon = new QLabel(pane.widget);
        pane.icon->setFixedSize(kIconSize, kIconSize);
        pane.icon->hide();
        pane.text = new QLabel(indicators[i].text, pane.widget);
        layout->addWidget(pane.icon);
        layout->addWidget(pane.text);
        // A segment keeps a width even while it shows nothing.
        pane.widget->setMinimumWidth(kIconSize + 24);
        addPermanentWidget(pane.widget);
        m_panes.push_back(pane);
    }
    return true;
}

unsigned CStatusBar::GetItemID(int nIndex) const
{
    // GetCount includes the message pane, so index 0 gives the first indicator's id.
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[nIndex].id : 0;
}

int CStatusBar::CommandToIndex(unsigned nId) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[i].id == nId)
            return i;
    return -1;
}

bool CStatusBar::SetPaneText(int nIndex, const QString& text)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return false;
    if (nIndex == 0)
        showMessage(text);
    else
        m_panes[nIndex].text->setText(text);
    return true;
}

QString CStatusBar::GetPaneText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return {};
    return nIndex == 0 ? currentMessage() : m_panes[nIndex].text->text();
}

bool CStatusBar::SetPaneIcon(int nIndex, const QIcon& icon)
{
    // Index 0 is refused here as well as out-of-range indices, because the message pane has no
    // icon label.
    if (nIndex <= 0 || nIndex >= GetCount())
        return false;
    Pane& pane = m_panes[nIndex];
    pane.image = icon;
    if (icon.isNull()) {
        pane.icon->clear();
        pane.icon->hide();
    } else {
        pane.icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
        pane.icon->show();
    }
    return true;
}

QIcon CStatusBar::GetPaneIcon(int nIndex) const
{
    return nIndex > 0 && nIndex < GetCount() ? m_panes[nIndex].image : QIcon();
}

QWidget* CStatusBar::PaneWidget(int nIndex) const
{
    return nIndex > 0 && nIndex < GetCount() ? m_panes[nIndex].widget : nullptr;
}
