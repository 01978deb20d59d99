/*
 * Builds the debug-curve settings view. On the left are a picture, a grid of three drop lists,
 * three digit-only edits and two sliders, a configure button and a two-column signal table; on the
 * right is a framed drawing area sized in dialog units. OnInitialUpdate sets the defaults. The
 * amplitude and acceleration sliders each mirror an edit: a slider action writes its edit's text,
 * and Return in an edit moves the slider when the value is within the limit, or shows a message
 * otherwise. Frequency has only a limit check, and Configure only shows a message box.
 */
#include "tools/debugcurveview.h"

#include "platform/ui/scrollingform.h"
#include "platform/ui/dialogunits.h"
#include "platform/ui/messagebox.h"
#include "tools/toolframes.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The drawing area, in dialog units.
constexpr int kDrawingWidthDlu = 374;
// Converted to pixels through CDialogUnits at construction, so the drawing area scales with the
// dialog font.
constexpr int kDrawingHeightDlu = 258;
// The list's columns, in pixels.
constexpr int kChannelColumnPx = 60;
// The same widths size the table's minimum width in the constructor and its columns in
// OnInitialUpdate.
constexpr int kSignalColumnPx = 150;

// The validator accepts only digits, including the empty text, so no sign or decimal point can be
// typed; it is parented to the edit and goes away with it.
QLineEdit* DigitsEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QComboBox* DropList(const char* name, const QStringList& items, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

QSlider* TickedSlider(const char* name, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The edit's text read as a decimal number; an empty edit is 0.
long long EditValue(const QLineEdit* edit) { return tools::ParseLeadingInt(edit->text()).value_or(0); }

} // namespace

CDebugCurveView::CDebugCurveView(QWidget* parent) : CView(parent)
{
    // du converts dialog units to pixels for this widget's font; each X and Y call below uses it.
    const CDialogUnits du(*this);

    // A form: it scrolls when the window is smaller than the controls.
    QWidget* form = ui::MakeScrollingForm(this);
    auto* columns = new QHBoxLayout(form);

    auto* left = new QVBoxLayout;
    auto* settings = new QGroupBox(QStringLiteral("配置项"), form);
    settings->setObjectName(QStringLiteral("settings"));
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* picture = new QLabel(settings);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QIcon(QStringLiteral(":/res/images/debug_curve.svg")).pixmap(du.X(96), du.Y(32)));
    settingsLayout->addWidget(picture);

    auto* grid = new QGridLayout;
    int row = 0;
    // row is captured by reference, so each call fills the next grid row; the unit label is added
    // only when a unit is given.
    auto addRow = [&](const QString& label, QWidget* field, const QString& unit = {}) {
        grid->addWidget(new QLabel(label, settings), row, 0);
        grid->addWidget(field, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, settings), row, 2);
        ++row;
    };
    // A slider takes its own row spanning all three columns, directly under the edit it mirrors.
    auto addSlider = [&](QSlider* slider) {
        slider->setMinimumWidth(du.X(110));
        grid->addWidget(slider, row, 0, 1, 3);
        ++row;
    };
    m_pMode = DropList("mode", {QStringLiteral("A轴"), QStringLiteral("B轴"), QStringLiteral("A+B轴")}, settings);
    m_pType = DropList("type", {QStringLiteral("方波")}, settings);
    m_pTarget = DropList("target", {QStringLiteral("速度"), QStringLiteral("电流")}, settings);
    m_pFrequency = DigitsEdit("frequency", settings);
    m_pAmplitude = DigitsEdit("amplitude", settings);
    m_pAmplitudeSlider = TickedSlider("amplitudeSlider", settings);
    m_pAcceleration = DigitsEdit("acceleration", settings);
    m_pAccelerationSlider = TickedSlider("accelerationSlider", settings);
    // The order of these calls sets the order of the rows in the grid.
    addRow(QStringLiteral("模式:"), m_pMode);
    addRow(QStringLiteral("类型:"), m_pType);
    addRow(QStringLiteral("目标:"), m_pTarget);
    addRow(QStringLiteral("频率:"), m_pFrequency, QStringLiteral("Hz"));
    addRow(QStringLiteral("幅值:"), m_pAmplitude, QStringLiteral("rpm"));
    addSlider(m_pAmplitudeSlider);
    addRow(QStringLiteral("加减速:"), m_pAcceleration, QStringLiteral("ms"));
    addSlider(m_pAccelerationSlider);
    // Column 1, the fields, takes the spare width, so labels and units keep their natural size.
    grid->setColumnStretch(1, 1);
    settingsLayout->addLayout(grid);

    auto* buttonRow = new QHBoxLayout;
    m_pConfigure = new QPushButton(QStringLiteral("配置"), settings);
    m_pConfigure->setObjectName(QStringLiteral("configure"));
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_pConfigure);
    settingsLayout->addLayout(buttonRow);
    settingsLayout->addStretch(1);
    left->addWidget(settings);

    m_pSignals = new QTableWidget(form);
    m_pSignals->setObjectName(QStringLiteral("signals"));
    m_pSignals->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pSignals->setShowGrid(true);
    m_pSignals->verticalHeader()->hide();
    m_pSignals->horizontalHeader()->setHighlightSections(false);
    // The minimum width fits both columns plus the frame on each side and 4 px, e.g. 60 + 150 + 2
    // × 1 + 4 = 216 px with a 1 px frame.
    m_pSignals->setMinimumSize(kChannelColumnPx + kSignalColumnPx + 2 * m_pSignals->frameWidth() + 4, du.Y(60));
    left->addWidget(m_pSignals, 1);
    columns->addLayout(left);

    m_pDrawing = new QLabel(form);
    m_pDrawing->setObjectName(QStringLiteral("drawing"));
    m_pDrawing->setAlignment(Qt::AlignCenter);
    m_pDrawing->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The minimum size comes from the dialog units; the expanding policy and stretch factor 1 let
    // the area take the extra room.
    m_pDrawing->setMinimumSize(du.X(kDrawingWidthDlu), du.Y(kDrawingHeightDlu));
    m_pDrawing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    columns->addWidget(m_pDrawing, 1);

    for (QSlider* slider : {m_pAmplitudeSlider, m_pAccelerationSlider})
        connect(slider, &QSlider::actionTriggered, this, [this, slider](int) { OnHScroll(slider); });
    for (QLineEdit* edit : {m_pFrequency, m_pAmplitude, m_pAcceleration})
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { OnEditReturn(edit); });
    connect(m_pConfigure, &QPushButton::clicked, this, [this] { OnConfigure(); });
}

void CDebugCurveView::OnInitialUpdate()
{
    // The table is emptied and given its two named columns each time the view is set up.
    m_pSignals->setRowCount(0);
    m_pSignals->setColumnCount(2);
    m_pSignals->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Signal")});
    m_pSignals->setColumnWidth(0, kChannelColumnPx);
    m_pSignals->setColumnWidth(1, kSignalColumnPx);

    m_pMode->setCurrentIndex(0);
    m_pType->setCurrentIndex(0);
    m_pTarget->setCurrentIndex(0);

    m_pFrequency->setText(QStringLiteral("1"));
    m_pAmplitude->setText(QStringLiteral("100"));
    m_pAcceleration->setText(QStringLiteral("50"));
    // Each slider's page step equals its tick interval, so one page click moves one tick (250 for
    // amplitude, 500 for acceleration); the starting positions 100 and 50 match the edits' texts
    // set just above.
    const struct {
        QSlider* slider;
        int maximum, position, tick;
    } sliders[] = {{m_pAmplitudeSlider, kAmplitudeMax, 100, 250}, {m_pAccelerationSlider, kAccelerationMax, 50, 500}};
    for (const auto& s : sliders) {
        // The range is set before the value, so the starting position is not clamped to an earlier
        // range.
        s.slider->setRange(0, s.maximum);
        s.slider->setTickInterval(s.tick);
        s.slider->setPageStep(s.tick);
        s.slider->setValue(s.position);
    }
}

// A slider other than these two is ignored.
void CDebugCurveView::OnHScroll(QSlider* slider)
{
    // While the action is handled the slider's value still lags its position.
    if (slider == m_pAmplitudeSlider)
        m_pAmplitude->setText(QString::number(slider->sliderPosition()));
    else if (slider == m_pAccelerationSlider)
        m_pAcceleration->setText(QString::number(slider->sliderPosition()));
}

void CDebugCurveView::OnEditReturn(QLineEdit* edit)
{
    // EditValue gives 0 when the text yields no leading number, e.g. for an empty edit.
    const long long value = EditValue(edit);
    if (edit == m_pFrequency) {
        // Frequency is rejected at kFrequencyLimit itself, while amplitude and acceleration accept
        // a value equal to their maximum.
        if (value >= kFrequencyLimit)
            ui::ShowMessageBox(this, QStringLiteral("最大值超限！"));
    } else if (edit == m_pAmplitude) {
        // An over-limit value shows a message and leaves the slider where it was; the edit keeps
        // the text that was typed.
        if (value > kAmplitudeMax)
            ui::ShowMessageBox(this, QStringLiteral("最大值超限3000！"));
        else
            m_pAmplitudeSlider->setValue(static_cast<int>(value));
    } else if (edit == m_pAcceleration) {
        if (value > kAccelerationMax)
            ui::ShowMessageBox(this, QStringLiteral("最大值超限5000！"));
        else
            m_pAccelerationSlider->setValue(static_cast<int>(value));
    }
}

// Configure shows only a message box; nothing is sent and no setting is read.
void CDebugCurveView::OnConfigure() { ui::ShowMessageBox(this, QStringLiteral("配置")); }
