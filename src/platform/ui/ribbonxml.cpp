/*
 * Parses the ribbon's XML text into a RibbonDesc and checks it along the way: structure, allowed
 * attributes, number ranges, booleans, unique command ids and unique category names. Run handles
 * the root and hands each child to ParseApplicationButton or ParseCategory; ParseCategory walks
 * the panels and hands every control to ParseElement. A fault is raised on the reader itself, and
 * only the first one counts, so every later read stops and the parse unwinds through the false
 * returns. ParseRibbonXml empties the output before parsing and again after a failure, so a caller
 * never gets half a description.
 */
#include "platform/ui/ribbonxml.h"

#include <QSet>
#include <QXmlStreamReader>
#include <initializer_list>

namespace ribbon_detail {
namespace {

using Kind = CRibbonElement::Kind;

// One Parser reads one document; its id and category-name sets cover the whole ribbon, across
// categories and panels.
class Parser {
public:
    explicit Parser(const QByteArray& xml) : m_r(xml) {}

    QString Run(RibbonDesc& out)
    {
        // readNextStartElement gives false for a document without any element, or for one that is
        // malformed before its first element.
        if (!m_r.readNextStartElement()) {
            Fail(QStringLiteral("no <ribbon> element"));
        } else if (m_r.name() != u"ribbon") {
            Fail(QStringLiteral("the root element is <%1>, not <ribbon>").arg(m_r.name()));
        } else if (CheckAttributes({})) {
            // Each pass reads one direct child of <ribbon>; the loop ends at </ribbon> or at the
            // first raised fault.
            while (!m_r.hasError() && m_r.readNextStartElement()) {
                if (m_r.name() == u"applicationButton") {
                    // present is set as soon as the first button is parsed, even if that parse
                    // fails, but a failed parse has already raised its fault.
                    if (out.app.present)
                        Fail(QStringLiteral("a second <applicationButton>"));
                    else
                        ParseApplicationButton(out.app);
                } else if (m_r.name() == u"category") {
                    CategoryDesc c;
                    c.line = m_r.lineNumber();
                    // A category that fails has raised a fault, which ends the loop; only a fully
                    // checked category is added.
                    if (ParseCategory(c))
                        out.categories.push_back(std::move(c));
                } else {
                    Unknown();
                }
            }
            // This is tested only when nothing else has failed, so an earlier, more precise
            // message is not replaced.
            if (!m_r.hasError() && out.categories.empty())
                Fail(QStringLiteral("the ribbon has no <category>"));
        }
        // Read to the end so that anything malformed after the root is found too.
        while (!m_r.hasError() && !m_r.atEnd())
            m_r.readNext();
        if (!m_r.hasError())
            return {};
        return QStringLiteral("line %1, column %2: %3")
            .arg(m_r.lineNumber())
            .arg(m_r.columnNumber())
            .arg(m_r.errorString());
    }

private:
    // The first message is kept and later ones are dropped. The false result lets callers write
    // "return Fail(...)".
    bool Fail(const QString& message)
    {
        if (!m_r.hasError())
            m_r.raiseError(message);
        return false;
    }

    bool Unknown()
    {
        return Fail(QStringLiteral("unknown element <%1>").arg(m_r.name()));
    }

    // Every attribute present must be in allowed. Example: <separator foo="1"/> fails with unknown
    // attribute "foo" on <separator>.
    bool CheckAttributes(std::initializer_list<const char*> allowed)
    {
        for (const QXmlStreamAttribute& a : m_r.attributes()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || a.name() == QLatin1String(name);
            if (!known)
                return Fail(QStringLiteral("unknown attribute \"%1\" on <%2>").arg(a.name(), m_r.name()));
        }
        return true;
    }

    bool Has(const char* name) const { return m_r.attributes().hasAttribute(QLatin1String(name)); }
    // An attribute that is absent reads as an empty string.
    QString Attr(const char* name) const { return m_r.attributes().value(QLatin1String(name)).toString(); }

    // Only presence is required; an empty value such as text="" is accepted.
    bool Required(const char* name, QString& out)
    {
        if (!Has(name))
            return Fail(QStringLiteral("<%1> needs the attribute \"%2\"").arg(m_r.name(), QLatin1String(name)));
        out = Attr(name);
        return true;
    }

    // An absent attribute leaves out at the caller's default. The range is inclusive and
    // surrounding spaces are trimmed, so " 12 " is read as 12; image="-1" fails against 0..9999.
    bool Int(const char* name, int min, int max, int& out)
    {
        if (!Has(name))
            return true;
        bool ok = false;
        const int v = Attr(name).trimmed().toInt(&ok);
        if (!ok || v < min || v > max)
            return Fail(QStringLiteral("attribute \"%1\" of <%2> must be a number from %3 to %4, not \"%5\"")
                            .arg(QLatin1String(name), m_r.name())
                            .arg(min)
                            .arg(max)
                            .arg(Attr(name)));
        out = v;
        return true;
    }

    bool Id(bool required, int& out)
    {
        if (required && !Has("id"))
            return Fail(QStringLiteral("<%1> needs the attribute \"id\"").arg(m_r.name()));
        // Resetting to 0 means that an absent optional id stays 0, which CheckUniqueId treats as
        // no id. An explicit id="0" is outside 1..65535 and fails.
        out = 0;
        return Int("id", 1, 65535, out);
    }

    bool Bool(const char* name, bool& out)
    {
        if (!Has(name))
            return true;
        const QString v = Attr(name);
        // Only the exact lowercase words pass; "True" or "1" fail.
        if (v == u"true")
            out = true;
        else if (v == u"false")
            out = false;
        else
            return Fail(QStringLiteral("attribute \"%1\" of <%2> must be \"true\" or \"false\", not \"%3\"")
                            .arg(QLatin1String(name), m_r.name(), v));
        return true;
    }

    // An element that may hold no child elements.
    bool Empty()
    {
        // The name is copied first because reading on moves the reader to the child element, or to
        // the end tag, and m_r.name() changes with it.
        const QString parent = m_r.name().toString();
        if (m_r.readNextStartElement())
            return Fail(QStringLiteral("<%1> cannot hold <%2>").arg(parent, m_r.name()));
        return !m_r.hasError();
    }

    bool ParseApplicationButton(AppButtonDesc& app)
    {
        // present is set before any check, so Run's duplicate test sees this button even when it
        // fails.
        app.present = true;
        if (!CheckAttributes({"id", "image", "tooltip"}) || !Id(true, app.id) || !Required("image", app.image))
            return false;
        app.toolTip = Attr("tooltip");
        bool recent = false;
        // The button may hold at most one child, and that child must be <recentDocuments>.
        while (m_r.readNextStartElement()) {
            if (m_r.name() != u"recentDocuments")
                return Unknown();
            if (recent)
                return Fail(QStringLiteral("a second <recentDocuments>"));
            recent = true;
            // The label is required, the width must lie in 1..4000 when given, and
            // <recentDocuments> itself may hold no children.
            if (!CheckAttributes({"label", "width"}) || !Required("label", app.recentLabel)
                || !Int("width", 1, 4000, app.recentWidth) || !Empty())
                return false;
        }
        return !m_r.hasError();
    }

    bool ParseCategory(CategoryDesc& c)
    {
        if (!CheckAttributes({"name", "largeImages", "smallImages"}) || !Required("name", c.name))
            return false;
        // A name made only of spaces counts as empty.
        if (c.name.trimmed().isEmpty())
            return Fail(QStringLiteral("a <category> with an empty name"));
        // Names are compared exactly, so "Home" and "Home " are two different categories.
        if (m_categoryNames.contains(c.name))
            return Fail(QStringLiteral("a second category \"%1\"").arg(c.name));
        // The name is recorded before the panels are read.
        m_categoryNames.insert(c.name);
        // The image strip attributes are stored as written; they are neither resolved nor checked
        // here.
        c.largeImages = Attr("largeImages");
        c.smallImages = Attr("smallImages");
        while (m_r.readNextStartElement()) {
            if (m_r.name() != u"panel")
                return Unknown();
            PanelDesc p;
            if (!CheckAttributes({"name"}) || !Required("name", p.name))
                return false;
            // A panel with no elements is accepted.
            while (m_r.readNextStartElement()) {
                ElementDesc e;
                if (!ParseElement(e))
                    return false;
                p.elements.push_back(std::move(e));
            }
            // A fault inside the loop also ends it, so it has to be told apart from a normal
            // </panel>.
            if (m_r.hasError())
                return false;
            c.panels.push_back(std::move(p));
        }
        return !m_r.hasError();
    }

    bool Common(ElementDesc& e)
    {
        // Links are left without a key tip. Callers set kind first for this reason: link sets
        // Kind::Link before calling Common.
        if (e.kind != Kind::Link)
            e.keyTip = Attr("keytip");
        e.toolTip = Attr("tooltip");
        e.description = Attr("description");
        // When "enabled" is absent, it keeps the default true.
        return Bool("enabled", e.enabled);
    }

    bool ParseElement(ElementDesc& e)
    {
        // The start line is stored in the description with the element.
        e.line = m_r.lineNumber();
        const auto name = m_r.name();
        if (name == u"button") {
            if (!CheckAttributes({"id", "text", "size", "image", "keytip", "tooltip", "description", "enabled", "checked"})
                || !Id(true, e.id) || !Required("text", e.text) || !Common(e) || !Bool("checked", e.checked)
                || !Int("image", 0, 9999, e.image))
                return false;
            // A button without a size is large. The image index is the same for both sizes; only
            // the strip it points into differs.
            const QString size = Has("size") ? Attr("size") : QStringLiteral("large");
            if (size == u"large")
                e.kind = Kind::LargeButton;
            else if (size == u"small")
                e.kind = Kind::SmallButton;
            else
                return Fail(QStringLiteral("attribute \"size\" of <button> must be \"large\" or \"small\", not \"%1\"").arg(size));
        } else if (name == u"check") {
            e.kind = Kind::CheckBox;
            if (!CheckAttributes({"id", "text", "keytip", "tooltip", "description", "enabled", "checked"})
                || !Id(true, e.id) || !Required("text", e.text) || !Common(e) || !Bool("checked", e.checked))
                return false;
        } else if (name == u"combo") {
            e.kind = Kind::ComboBox;
            if (!CheckAttributes({"id", "text", "width", "selected", "keytip", "tooltip", "description", "enabled"})
                || !Id(true, e.id) || !Required("text", e.text) || !Common(e) || !Int("width", 1, 4000, e.width)
                || !Int("selected", -1, 9999, e.selected))
                return false;
            // Combos check their id here because this branch returns early and never reaches the
            // shared check at the end.
            if (!CheckUniqueId(e.id))
                return false;
            while (m_r.readNextStartElement()) {
                if (m_r.name() != u"item")
                    return Fail(QStringLiteral("<combo> can hold only <item>, not <%1>").arg(m_r.name()));
                if (!CheckAttributes({}))
                    return false;
                // readElementText reads the text of one <item>; an item that holds a child element
                // raises a reader error.
                const QString text = m_r.readElementText();
                if (m_r.hasError())
                    return false;
                e.items << text;
            }
            if (m_r.hasError())
                return false;
            // -1, the default, selects nothing. Example: with three items, selected="3" fails with
            // "combo 7 selects entry 3 of 3", and selected="0" with no items fails too.
            if (e.selected >= e.items.size())
                return Fail(QStringLiteral("combo %1 selects entry %2 of %3").arg(e.id).arg(e.selected).arg(e.items.size()));
            return true;
        } else if (name == u"separator") {
            e.kind = Kind::Separator;
            // A separator may carry no attributes and hold no children.
            return CheckAttributes({}) && Empty();
        } else if (name == u"link") {
            e.kind = Kind::Link;
            // A link's id is optional; without one it is 0, and a missing url leaves it empty.
            if (!CheckAttributes({"id", "text", "url", "tooltip", "description", "enabled"}) || !Id(false, e.id)
                || !Required("text", e.text) || !Common(e))
                return false;
            e.url = Attr("url");
        } else {
            return Unknown();
        }
        // Buttons, check boxes and links end here: first the id must be unique, then the element
        // may hold no children.
        return CheckUniqueId(e.id) && Empty();
    }

    bool CheckUniqueId(int id)
    {
        // Id 0 means no id. It is never recorded, so any number of links without an id may
        // coexist.
        if (id == 0)
            return true;
        if (m_ids.contains(id))
            return Fail(QStringLiteral("command id %1 is used twice").arg(id));
        m_ids.insert(id);
        return true;
    }

    QXmlStreamReader m_r;
    QSet<int> m_ids;
    QSet<QString> m_categoryNames;
};

} // namespace

// out is cleared first so that nothing from an earlier use leaks in, and cleared again after a
// failure.
QString ParseRibbonXml(const QByteArray& xml, RibbonDesc& out)
{
    out = RibbonDesc{};
    Parser parser(xml);
    QString error = parser.Run(out);
    if (!error.isEmpty())
        out = RibbonDesc{};
    return error;
}

} // namespace ribbon_detail
