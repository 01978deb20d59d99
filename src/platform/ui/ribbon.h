#pragma once
// The ribbon: an application button, category tabs and panels of commands (large and small
// buttons, check boxes, drop-down lists, separators, links), built from an XML description.
//
// XML format (attributes in brackets are optional; booleans are "true" or "false"):
//   <ribbon>
//     <applicationButton id="N" image="file" [tooltip] [keytip]>
//       [<recentDocuments label="..." [width="px"]/>]
//     </applicationButton>
//     <category name="..." [largeImages="strip"] [smallImages="strip"]>
//       <panel name="...">
//         <button id="N" text="..." [size="large|small"] [image="index"] [keytip] [tooltip]
//                 [description] [enabled] [checked]/>
//         <check id="N" text="..." [keytip] [tooltip] [description] [enabled] [checked]/>
//         <combo id="N" text="..." [width="px"] [selected="index"] [keytip] [tooltip]
//                [description] [enabled]><item>text</item>...</combo>
//         <separator/>
//         <link text="..." [id="N"] [url] [tooltip] [description] [enabled]/>
//       </panel>
//     </category>
//   </ribbon>
// Image files are relative to the XML file's folder. A strip is one row of square tiles
// (SVG or raster); "image" is a tile index into the category's large strip for large buttons
// and into its small strip for small buttons.
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QMenu;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QTabBar;
class CRibbonBar;

namespace ribbon_detail {
struct RibbonDesc;
struct ElementDesc;
}

// One element of a panel. Owned by the bar; pointers stay valid until the next successful load.
class CRibbonElement {
public:
    enum class Kind { LargeButton, SmallButton, CheckBox, ComboBox, Separator, Link };

    int Id() const { return m_id; }
    Kind GetKind() const { return m_kind; }
    const QString& Text() const { return m_text; }
    const QString& KeyTip() const { return m_keyTip; }
    const QString& ToolTip() const { return m_toolTip; }
    const QString& Description() const { return m_description; }
    // Tile index in the category's image strip, -1 without an image.
    int ImageIndex() const { return m_imageIndex; }
    const QIcon& Image() const { return m_image; }
    int Category() const { return m_category; }
    const QString& Panel() const { return m_panel; }
    // Combo boxes: the entries and the declared width in pixels (0: as wide as needed).
    const QStringList& Items() const { return m_items; }
    int Width() const { return m_width; }
    // Links: the address behind the link.
    const QString& Url() const { return m_url; }

    bool IsEnabled() const { return m_enabled; }
    // Buttons and check boxes; always false for other kinds.
    bool IsChecked() const;
    // The widget that shows the element (the QComboBox itself for combo boxes).
    QWidget* Widget() const { return m_widget; }

private:
    friend class CRibbonBar;
    int m_id = 0;
    Kind m_kind = Kind::LargeButton;
    QString m_text, m_keyTip, m_toolTip, m_description, m_url, m_panel;
    int m_imageIndex = -1;
    QIcon m_image;
    int m_category = -1;
    QStringList m_items;
    int m_width = 0;
    bool m_enabled = true;
    QWidget* m_widget = nullptr;
    QWidget* m_container = nullptr; // label and combo for combo boxes, else the widget
    QShortcut* m_shortcut = nullptr;
};

// The application button at the left of the tabs. Pressing it opens its menu; it never issues
// its command id.
class CRibbonApplicationButton : public QToolButton {
    Q_OBJECT
public:
    explicit CRibbonApplicationButton(QWidget* parent = nullptr);
    int Id() const { return m_id; }
    QMenu* Menu() const { return m_menu; }
    // The label of the recent-documents list in the menu (empty without one).
    const QString& RecentDocumentsLabel() const { return m_recentLabel; }

    // The documents of the recent-documents list, newest first: one entry each under the label,
    // numbered from 1 with the file's name, the path as its tooltip. Shown only where the ribbon
    // has the list; kept when the ribbon is loaded again.
    void SetRecentDocuments(const QStringList& paths);
    const QStringList& RecentDocuments() const { return m_recentPaths; }
    // The menu entry of recent document nIndex (0: the newest), nullptr if there is none.
    QAction* RecentDocumentAction(int nIndex) const;

signals:
    // The engineer chose recent document nIndex.
    void recentDocumentChosen(int nIndex, const QString& path);

private:
    friend class CRibbonBar;
    void ShowMenu();
    void FillRecentDocuments();
    int m_id = 0;
    QMenu* m_menu = nullptr;
    QString m_recentLabel;
    QStringList m_recentPaths;
    std::vector<QAction*> m_recentActions;
};

class CRibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit CRibbonBar(QWidget* parent = nullptr);
    ~CRibbonBar() override;

    // Builds the ribbon from an XML file or resource (":/res/ribbon.xml"). On any fault the
    // ribbon keeps what it had, ErrorString() says what is wrong and false is returned.
    bool LoadFromXml(const QString& path);
    // The same from XML text; image files are looked up relative to baseDir.
    bool LoadFromXmlData(const QByteArray& xml, const QString& baseDir = {});
    const QString& ErrorString() const { return m_error; }

    CRibbonApplicationButton* ApplicationButton() const { return m_appButton; }

    // Categories, in tab order.
    QStringList CategoryNames() const;
    int CategoryCount() const;
    int CategoryIndex(const QString& name) const; // -1 if there is none of that name
    int ActiveCategory() const;                   // -1 while empty
    QString ActiveCategoryName() const;
    // Brings a tab to the front; an index out of range or an unknown name changes nothing
    // and gives false.
    bool SetActiveCategory(int index);
    bool SetActiveCategory(const QString& name);

    // Panels of a category, in order, and the elements of one panel (separators included).
    QStringList PanelNames(int category) const;
    std::vector<CRibbonElement*> PanelElements(int category, int panel) const;
    // Every element in document order.
    std::vector<CRibbonElement*> Elements() const;

    // Lookup by command id (nullptr if there is none).
    CRibbonElement* FindElement(int id) const;
    QComboBox* ComboBox(int id) const;
    // The state setters give false for an unknown id or an element of the wrong kind.
    bool SetEnabled(int id, bool enabled);
    // The same for an element of this bar, also one without an id (a link).
    void SetEnabled(CRibbonElement* e, bool enabled);
    bool IsEnabled(int id) const;
    // Buttons show a set check as pressed; check boxes show their tick.
    bool SetChecked(int id, bool checked);
    bool IsChecked(int id) const;

    // Runs an element as its key tip does: a button or check box is clicked, a combo box
    // opens its list, a link is followed. Nothing happens for a disabled element.
    bool Activate(int id);
    // The shortcut (Alt + key tip) of an element, nullptr without a key tip.
    QShortcut* KeyTipShortcut(int id) const;

signals:
    // A button was clicked, or a check box toggled by the user (its new state is already shown).
    void commandTriggered(int id);
    // The user picked an entry of a combo box.
    void comboChanged(int id, int index, const QString& text);
    // A link control was clicked.
    void linkActivated(const QString& url);
    void activeCategoryChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool Build(const ribbon_detail::RibbonDesc& desc, const QString& baseDir);
    void Clear();
    QWidget* MakeElementWidget(CRibbonElement& e, const ribbon_detail::ElementDesc& d, QWidget* parent);
    void OnClicked(CRibbonElement* e);
    void OnComboActivated(CRibbonElement* e, int index);

    struct Category {
        QString name;
        QStringList panels;
        std::vector<std::vector<CRibbonElement*>> panelElements;
        QScrollArea* page = nullptr;
    };

    CRibbonApplicationButton* m_appButton = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::vector<Category> m_categories;
    std::vector<std::unique_ptr<CRibbonElement>> m_elements;
    QString m_error;
};
