#pragma once
// Reads the ribbon's XML description into plain structures; the bar builds its widgets from them.
#include "platform/ui/ribbon.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace ribbon_detail {

struct ElementDesc {
    CRibbonElement::Kind kind = CRibbonElement::Kind::LargeButton;
    int id = 0;
    QString text, keyTip, toolTip, description, url;
    int image = -1;
    bool enabled = true;
    bool checked = false;
    QStringList items;
    int width = 0;
    int selected = -1;
    qint64 line = 0;
};

struct PanelDesc {
    QString name;
    std::vector<ElementDesc> elements;
};

struct CategoryDesc {
    QString name, largeImages, smallImages;
    std::vector<PanelDesc> panels;
    qint64 line = 0;
};

struct AppButtonDesc {
    bool present = false;
    int id = 0;
    QString image, toolTip, recentLabel;
    int recentWidth = 0;
};

struct RibbonDesc {
    AppButtonDesc app;
    std::vector<CategoryDesc> categories;
};

// Parses and checks a description. Returns an empty string on success, else what is wrong
// and where ("line L, column C: ...").
QString ParseRibbonXml(const QByteArray& xml, RibbonDesc& out);

} // namespace ribbon_detail
