/*
 * Builds the modal compare and default dialog: two motor lists (each row a number and a text), an
 * encoder combo and three buttons. The compare list's rows come from CompareCodes; the default
 * list's rows come from DefaultCodes through DefaultModelName. So a row's index in either list is
 * also the index of its code. Both handlers take the lowest selected row, store its code in
 * g_DefaultMotorCode and then emit their signal. Compare also accepts the dialog; default leaves
 * it open.
 */
#include "params/rvparacompact.h"

#include "params/paramstate.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// A list of motors, a row each. Its second column is wider than the list: bringing a row into
// view (a click, the arrow keys) scrolls up or down only, for a row shown from the right edge of
// its cell would show neither its number nor its name nor the header's texts.
class CMotorList : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    // The horizontal value is saved before the base scroll and restored after it. A caller that
    // wants the left edge must set the bar to 0 first, as OnDefault does.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        QScrollBar* bar = horizontalScrollBar();
        const int sideways = bar->value();
        QTableWidget::scrollTo(index, hint);
        bar->setValue(sideways);
    }
};

QTableWidget* MakeList(QWidget* parent, const QString& name, const QStringList& second)
{
    // One row per text, with two columns: the 1-based number and the text.
    auto* list = new CMotorList(static_cast<int>(second.size()), 2, parent);
    list->setObjectName(name);
    list->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("电机号")});
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 550);
    for (int r = 0; r < second.size(); ++r) {
        // Numbers are 1-based: row 0 shows "1".
        auto* number = new QTableWidgetItem(QString::number(r + 1));
        auto* text = new QTableWidgetItem(second[r]);
        number->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        list->setItem(r, 0, number);
        list->setItem(r, 1, text);
    }
    list->setMinimumHeight(220);
    return list;
}

} // namespace

const QStringList& CRVParaCompact::CompareCodes()
{
    // Row r of the compare list stands for code r, so the order here is the list's order.
    static const QStringList codes = {
        "002", "010", "011", "012", "020", "021", "022", "030", "031", "032", "033", "040", "041", "042",
        "043", "044", "050", "051", "052", "053", "054", "060", "061", "062", "063", "065", "080", "081",
        "100", "101", "102", "103", "104", "105", "106", "107", "108", "110", "111", "116", "120", "121",
        "130", "140", "150", "151", "152", "153", "206", "217", "218", "219", "220", "221", "222", "223",
        "224", "225", "226", "230", "240", "241", "242", "243", "249", "250", "309", "351", "352",
    };
    return codes;
}

const QStringList& CRVParaCompact::DefaultCodes()
{
    // This is the default list's order: it is not sorted and differs from CompareCodes. Row 11
    // gives "100" here but "040" in the compare list.
    static const QStringList codes = {
        "002", "010", "011", "012", "020", "021", "022", "030", "031", "032", "033", "100", "101", "120", "140",
        "080", "081", "206", "106", "040", "041", "042", "043", "044", "050", "051", "052", "065", "053", "054",
        "060", "061", "062", "063", "103", "111", "108", "151", "104", "110", "107", "116", "152", "153", "120",
        "121", "218", "219", "220", "241", "242", "243", "240", "221", "222", "223", "224", "225", "226", "230",
    };
    return codes;
}

QString CRVParaCompact::DefaultModelName(int row)
{
    // Model designations until the motor catalogue supplies them: frame size by the code's first
    // digit, then the code.
    static const char* const kFrames[] = {"60ST", "80ST", "110ST", "130ST"};
    // A row outside the list gives an empty code; frame 0 is then used, and the code part stays
    // empty.
    const QString code = DefaultCodes().value(row);
    // The first digit picks the frame, clamped to 0..3. "106" gives 1, "80ST"; "206" gives 2,
    // "110ST"; a non-digit (digitValue -1) gives 0, and a digit above 3 gives 3.
    const int frame = code.isEmpty() ? 0 : std::clamp(code.at(0).digitValue(), 0, 3);
    // %2 appears twice, and both places take the code: "106" becomes "80ST-M106 (电机号 106)".
    return QStringLiteral("%1-M%2 (电机号 %2)").arg(QString::fromLatin1(kFrames[frame]), code);
}

CRVParaCompact::CRVParaCompact(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("参数对比/默认参数"));
    setObjectName(QStringLiteral("RVParaCompact"));
    setModal(true);

    auto* help = new QGroupBox(this);
    auto* helpText = new QLabel(
        QStringLiteral("参数对比对话框主要完成参数编辑器中勾选参数的数值与默认参数的对比功能\n\n\n\n"
                       "在列表中选择电机号，选择码盘类型，单击\"开始对比\"按钮，输出窗口即可显示不一致参数\n\n\n\n"
                       "默认参数主要完成"),
        help);
    helpText->setWordWrap(true);
    helpText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->addWidget(helpText);
    help->setFixedWidth(200);

    auto* compareBox = new QGroupBox(QStringLiteral("参数对比"), this);
    // The compare list shows the raw codes; the default list shows the model names built below.
    m_pCompareList = MakeList(compareBox, QStringLiteral("CompareList"), CompareCodes());
    m_pEncoder = new QComboBox(compareBox);
    m_pEncoder->setObjectName(QStringLiteral("EncoderCombo"));
    m_pEncoder->addItems({QStringLiteral("2500线码盘"), QStringLiteral("旋转变压器"), QStringLiteral("17位高精度码盘")});
    m_pEncoder->setCurrentIndex(0);
    m_pCompareButton = new QPushButton(QStringLiteral("开始对比"), compareBox);
    // The compare button is the default, so Enter in the dialog starts a compare. The default and
    // cancel buttons are kept from becoming the Enter target when they take focus.
    m_pCompareButton->setDefault(true);
    auto* compareRow = new QHBoxLayout;
    compareRow->addWidget(new QLabel(QStringLiteral("码盘："), compareBox));
    compareRow->addWidget(m_pEncoder, 1);
    compareRow->addWidget(m_pCompareButton);
    auto* compareLayout = new QVBoxLayout(compareBox);
    compareLayout->addWidget(m_pCompareList, 1);
    compareLayout->addLayout(compareRow);

    QStringList models;
    // One model name per default code, so row r of the default list stands for DefaultCodes()[r].
    for (int r = 0; r < DefaultCodes().size(); ++r)
        models << DefaultModelName(r);
    auto* defaultBox = new QGroupBox(QStringLiteral("默认参数"), this);
    m_pDefaultList = MakeList(defaultBox, QStringLiteral("DefaultList"), models);
    m_pDefaultButton = new QPushButton(QStringLiteral("调默认"), defaultBox);
    m_pDefaultButton->setAutoDefault(false);
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addStretch(1);
    defaultRow->addWidget(m_pDefaultButton);
    auto* defaultLayout = new QVBoxLayout(defaultBox);
    defaultLayout->addWidget(m_pDefaultList, 1);
    defaultLayout->addLayout(defaultRow);

    m_pCancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_pCancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pCancelButton);

    auto* lists = new QHBoxLayout;
    lists->addWidget(compareBox, 1);
    lists->addWidget(defaultBox, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(lists, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(help);
    layout->addLayout(right, 1);
    resize(1000, 520);

    connect(m_pCompareButton, &QPushButton::clicked, this, &CRVParaCompact::OnCompare);
    connect(m_pDefaultButton, &QPushButton::clicked, this, &CRVParaCompact::OnDefault);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int CRVParaCompact::FirstSelectedRow(const QTableWidget* list)
{
    // selectedRows need not come in row order, so the minimum is taken: rows 7 and 3 selected give
    // 3. With nothing selected the sentinel remains, and the result is -1.
    int first = std::numeric_limits<int>::max();
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        first = std::min(first, index.row());
    return first == std::numeric_limits<int>::max() ? -1 : first;
}

void CRVParaCompact::OnCompare()
{
    const int row = FirstSelectedRow(m_pCompareList);
    if (row < 0) {
        ui::ShowMessageBox(this, QStringLiteral("请选择项目！！"));
        return;
    }
    // The code is set before accept, so whoever acts on the accepted dialog or on compareRequested
    // finds it already chosen.
    g_DefaultMotorCode = CompareCodes().value(row);
    accept();
    emit compareRequested();
}

void CRVParaCompact::OnDefault()
{
    const int row = FirstSelectedRow(m_pDefaultList);
    if (row < 0) {
        ui::ShowMessageBox(this, QStringLiteral("请选择项目！！"));
        return;
    }
    // The motor whose defaults go is on screen, from its number on.
    m_pDefaultList->horizontalScrollBar()->setValue(0);
    // The bar goes to 0 first because CMotorList::scrollTo keeps the horizontal value. scrollTo
    // then brings the row into view vertically only.
    m_pDefaultList->scrollTo(m_pDefaultList->model()->index(row, 0));
    g_DefaultMotorCode = DefaultCodes().value(row);
    emit writeDefaultsRequested();
}
