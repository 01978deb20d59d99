#pragma once
// The home page of a drive family: the family's name in large letters on dark grey. Each text's
// top-left corner is computed from the view's size, so the texts follow a resize; nothing is
// scaled, and in a narrow view they run past the edge.
#include "core/view.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

class CHomeView : public CView {
    Q_OBJECT
public:
    // One text: at (w / xDivisor + dx, h / yDivisor + dy), computed in floating point and cut
    // towards zero to whole pixels.
    struct Text {
        QString text;
        QFont font;
        QColor colour;
        double xDivisor;
        double yDivisor;
        int dx = 0;
        int dy = 0;
    };

    static QColor Background() { return QColor(109, 106, 105); }
    // A point font of family, with the nearest installed one standing in.
    static QFont HomeFont(const QString& family, int pointSize, bool heavy);

    const std::vector<Text>& Texts() const { return m_texts; }
    // Where text i goes in a view of size (top-left corner).
    QPoint TextPosition(size_t i, const QSize& size) const;

protected:
    CHomeView(std::vector<Text> texts, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Text> m_texts;
};
