#pragma once
// A status bar of fixed panes: pane 0 is the stretching message pane, the others are segments
// at the right, each with an optional icon in front of its text.
#include <QIcon>
#include <QStatusBar>
#include <QString>
#include <vector>

class QLabel;

class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Indicator {
        unsigned id;   // 0 for the message pane
        QString text;  // the segment's text ("" for none)
    };

    explicit CStatusBar(QWidget* parent = nullptr);

    // Replaces the panes. The first indicator is the message pane, the others become segments in
    // order. An empty list gives false.
    bool SetIndicators(const std::vector<Indicator>& indicators);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // Id of pane nIndex (0 for an index out of range).
    unsigned GetItemID(int nIndex) const;
    // Index of the pane with id nId, or -1.
    int CommandToIndex(unsigned nId) const;

    // The message pane shows the text as the current message; segments show it as their text.
    // An index out of range changes nothing and gives false.
    bool SetPaneText(int nIndex, const QString& text);
    QString GetPaneText(int nIndex) const;
    // Segments only: the icon shown in front of the text (a null icon removes it).
    bool SetPaneIcon(int nIndex, const QIcon& icon);
    QIcon GetPaneIcon(int nIndex) const;
    // The widget of a segment (nullptr for the message pane and indices out of range).
    QWidget* PaneWidget(int nIndex) const;

private:
    struct Pane {
        unsigned id = 0;
        QWidget* widget = nullptr;
        QLabel* icon = nullptr;
        QLabel* text = nullptr;
        QIcon image;
    };
    std::vector<Pane> m_panes;
};
