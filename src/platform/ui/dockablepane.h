#pragma once
// Docking panes: a QDockWidget whose caption bar shows the pane's small icon before its title,
// with float and close buttons. Dragging or double-clicking the caption works as for any dock.
#include <QDockWidget>
#include <QIcon>
#include <QString>

class QLabel;
class QToolButton;

// The caption bar of a docking pane; it follows the pane's title and icon.
class CPaneCaptionBar : public QWidget {
    Q_OBJECT
public:
    explicit CPaneCaptionBar(QDockWidget* pane);

    QString Title() const;
    QIcon Icon() const { return m_pane->windowIcon(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Update();

    QDockWidget* m_pane;
    QLabel* m_icon;
    QLabel* m_title;
    QToolButton* m_float;
    QToolButton* m_close;
};

class CDockablePane : public QDockWidget {
    Q_OBJECT
public:
    // caption: the title; objectName: the stable name the window layout is saved under.
    CDockablePane(const QString& caption, const QString& objectName, QWidget* parent = nullptr);

    // Gives a pane of another base class the same caption bar.
    static void InstallCaptionBar(QDockWidget* pane);
    // A content widget for a pane whose contents are not built yet: its text, centred.
    static QWidget* MakePlaceholder(const QString& text, QWidget* parent);
};
