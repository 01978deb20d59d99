/*
 * Builds the fixed-size modal contact dialog: a picture, a group box, eleven mouse-selectable
 * labels and an OK button. Each widget is placed by DialogRect from dialog-unit coordinates, so
 * the whole layout grows and shrinks with the dialog's font. The dialog's own size comes last from
 * the same units.
 */
#include "app/panes/contactus.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {
// The dialog's size in dialog units.
constexpr int kWidthDlu = 437;
constexpr int kHeightDlu = 242;
} // namespace

CContactUs::CContactUs(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("联系我们"));
    setModal(true);
    // Drops the title bar's context-help button, leaving only the close box.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ContactPicture"));
    const QPixmap image(QStringLiteral(":/res/images/contact.svg"));
    picture->setPixmap(image);
    const QRect pictureRect = DialogRect(10, 9, 85, 79);
    // expandedTo keeps the larger of each dimension, so an image bigger than its dialog-unit
    // rectangle widens or heightens the label instead of being cropped.
    picture->setGeometry(QRect(pictureRect.topLeft(), pictureRect.size().expandedTo(image.size())));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* group = new QGroupBox(this);
    group->setGeometry(DialogRect(101, 3, 320, 179));

    // Label texts; the values after them are the owner's to supply.
    const struct {
        int left, top, width, height;
        const char* text;
    } lines[] = {
        {119, 32, 200, 10, "地址："},  {119, 48, 200, 10, "通信："},  {119, 64, 200, 10, "网址："},
        {120, 112, 30, 10, "："},      {144, 126, 125, 10, "Tel："}, {144, 142, 125, 10, "Mobile："},
        {144, 158, 125, 10, "Email："}, {270, 111, 40, 10, "："},     {294, 126, 125, 10, "Tel："},
        {294, 142, 125, 10, "Mobile："}, {294, 158, 125, 10, "Email："},
    };
    // The labels can be selected with the mouse and copied, but not edited; they have no parent
    // other than the dialog, so the group box only frames them.
    for (const auto& l : lines) {
        auto* label = new QLabel(QString::fromUtf8(l.text), this);
        label->setGeometry(DialogRect(l.left, l.top, l.width, l.height));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setGeometry(DialogRect(349, 200, 70, 20));
    // Default and auto-default make Enter press OK.
    m_pOk->setDefault(true);
    m_pOk->setAutoDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);

    // setFixedSize makes the dialog impossible to resize.
    setFixedSize(DialogRect(0, 0, kWidthDlu, kHeightDlu).size());
}

QRect CContactUs::DialogRect(int left, int top, int width, int height) const
{
    const QFontMetrics fm(font());
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters' advance divided by 26 is twice the average width; adding 1 and halving
    // rounds it. For example, an advance of 364 gives 364 / 26 = 14, then 15 / 2 = 7 px. qMax
    // keeps both bases at least 1.
    const int baseX = qMax(1, (fm.horizontalAdvance(sample) / 26 + 1) / 2);
    const int baseY = qMax(1, fm.height());
    // Each value is cut to whole pixels on its own. With baseX 7, x(437) = 3059 / 4 = 764, and
    // with baseY 16, y(242) = 484, giving a dialog of 764 by 484 px.
    auto x = [baseX](int dlu) { return dlu * baseX / 4; };
    auto y = [baseY](int dlu) { return dlu * baseY / 8; };
    return {x(left), y(top), x(width), y(height)};
}
