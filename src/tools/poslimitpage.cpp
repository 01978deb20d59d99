/*
 * Builds the position limit wizard page: a framed side column with a 96-pixel drive picture and a
 * fixed-width note on the rotation convention, and a grid with the forward and reverse pulse
 * edits, their units and the set button. The side column goes on the left and the grid on the
 * right with stretch 1, so any extra width goes to the grid.
 */
#include "tools/poslimitpage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CPosLimitPage::CPosLimitPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("位置限幅"));
    auto* side = new QGroupBox(this);
    auto* sideLayout = new QVBoxLayout(side);
    auto* picture = new QLabel(side);
    picture->setPixmap(QIcon(QStringLiteral(":/res/images/setup_drive.svg")).pixmap(96, 96));
    picture->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(QStringLiteral("电机旋转角范伟度限幅\n\n\n规定：面向电机轴，逆时针旋转为正转；顺时针旋转为反转"), side);
    text->setWordWrap(true);
    text->setFixedWidth(170);
    sideLayout->addWidget(picture);
    sideLayout->addWidget(text);
    sideLayout->addStretch(1);

    m_editForward = new QLineEdit(this);
    m_editReverse = new QLineEdit(this);
    // The pattern [0-9]* accepts an empty text and any number of digits but no sign; each
    // validator is parented to its own edit.
    for (QLineEdit* edit : {m_editForward, m_editReverse})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    m_btnSet = new QPushButton(QStringLiteral("设置"), this);
    m_btnSet->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("正转（逆时针）："), this), 0, 0);
    grid->addWidget(m_editForward, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pulse"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("反转（顺时针）："), this), 1, 0);
    grid->addWidget(m_editReverse, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pulse"), this), 1, 2);
    grid->addWidget(m_btnSet, 2, 1, Qt::AlignRight);
    // The stretch on the empty fourth row keeps the three used rows at the top of the page.
    grid->setRowStretch(3, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(side);
    layout->addLayout(grid, 1);
}
