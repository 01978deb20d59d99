// The contact dialog: its caption and labels, the keys and buttons that end it, and the real
// frame opening it from the ribbon and from the navigation tree.
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/panes/contactus.h"
#include "app/panes/rvpaneview.h"
#include "common/qtprint.h"
#include "common/framefixture.h"
#include "platform/ui/ribbon.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace {

// What was seen of the contact dialog that opened.
struct ModalProbe {
    // Window title read from the active CContactUs dialog; stays empty if no dialog was seen
    // before the deadline.
    QString title;
    // True only when the dialog's parent widget is the very frame passed to OpenAndClose.
    bool ownedByFrame = false;
};

TEST(ContactUs, ShowsTheCaptionThePictureAndTheLabelsWithEmptyValues)
{
    CContactUs dialog;
    EXPECT_EQ(dialog.windowTitle(), "联系我们");
    QStringList texts;
    bool picture = false;
    // Labels holding a pixmap count as the picture; every other label's text is collected, so
    // value labels with empty text join the list too.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            picture = true;
        else
            texts << label->text();
    }
    // Both lists are sorted so the check ignores layout order but still counts duplicates, such as
    // the two "Tel：" labels.
    texts.sort();
    QStringList expected{"地址：", "通信：", "网址：", "：", "Tel：", "Mobile：", "Email：", "：", "Tel：", "Mobile：", "Email："};
    expected.sort();
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(picture);
    EXPECT_EQ(dialog.findChildren<QGroupBox*>().size(), 1);
    ASSERT_NE(dialog.OkButton(), nullptr);
    EXPECT_EQ(dialog.OkButton()->text(), "OK");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    // Everything lies inside the dialog, the OK button at the bottom right.
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog.rect().contains(child->geometry())) << child->metaObject()->className();
    // The button's left edge must pass three quarters of the width: with a width of 400, left must
    // exceed 300.
    EXPECT_GT(dialog.OkButton()->geometry().left(), dialog.width() * 3 / 4);
    EXPECT_GT(dialog.OkButton()->geometry().top(), dialog.height() * 3 / 4);
}

// One way of ending the dialog: a name for the test, the action applied to the open dialog, and
// the result code exec should return.
struct CloseCase {
    const char* name;
    std::function<void(CContactUs&)> close;
    int result;
};
// Lets the test output show a case by its name.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ContactUsClose : public ::testing::TestWithParam<CloseCase> {};

// Sends a press and then a release straight to the target with no modifiers, as a user keystroke
// would arrive.
void PressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

TEST_P(ContactUsClose, EndsTheModalDialogWithItsResult)
{
    const CloseCase& c = GetParam();
    CContactUs dialog;
    bool ran = false;
    // A zero-delay timer fires only once exec's event loop is running, so the action reaches a
    // dialog that is already shown and modal.
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        c.close(dialog);
    });
    // A dialog left open would hang here: a late timer ends it as "not closed" (-1).
    QTimer::singleShot(20000, &dialog, [&] { dialog.done(-1); });
    const int result = dialog.exec();
    // Tells a real close apart from the fallback timer ending the loop.
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Frame, ContactUsClose,
    ::testing::Values(CloseCase{"OkButton", [](CContactUs& d) { d.OkButton()->click(); }, QDialog::Accepted},
                      CloseCase{"Enter", [](CContactUs& d) { PressKey(&d, Qt::Key_Return); }, QDialog::Accepted},
                      CloseCase{"KeypadEnter", [](CContactUs& d) { PressKey(&d, Qt::Key_Enter); }, QDialog::Accepted},
                      CloseCase{"Escape", [](CContactUs& d) { PressKey(&d, Qt::Key_Escape); }, QDialog::Rejected},
                      CloseCase{"CloseBox", [](CContactUs& d) { d.close(); }, QDialog::Rejected}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

class ContactFromFrame : public MainFrameTest {
protected:
    // Runs open and reports the modal dialog that opened, closing it with Escape.
    ModalProbe OpenAndClose(CMainFrame& frame, const std::function<void()>& open)
    {
        ModalProbe probe;
        bool seen = false;
        // Every 10 ms the timer looks at the active modal widget; the seen flag limits probing and
        // the Escape press to the first CContactUs found.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // qobject_cast yields null for any other kind of modal widget, which is ignored.
            auto* dialog = qobject_cast<CContactUs*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            seen = true;
            probe.title = dialog->windowTitle();
            probe.ownedByFrame = dialog->parentWidget() == &frame;
            PressKey(dialog, Qt::Key_Escape);
        });
        poll.start(10);
        open();
        // A posted request opens the dialog once the events are handled.
        const QDeadlineTimer deadline(20000);
        // If the deadline passes first, the default probe comes back and the title checks fail
        // rather than hang.
        while (!seen && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return probe;
    }
};

TEST_F(ContactFromFrame, TheRibbonCommandAndTheTreeEntryOpenTheDialog)
{
    ASSERT_TRUE(MakeFrame(true));
    // The ribbon command is checked from the home view, so that view must be active first.
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    EXPECT_TRUE(frame->GetRibbonBar()->IsEnabled(ID_CMD_CONTACT_US));

    const ModalProbe ribbon = OpenAndClose(*frame, [&] { frame->GetRibbonBar()->Activate(ID_CMD_CONTACT_US); });
    EXPECT_EQ(ribbon.title, "联系我们");
    EXPECT_TRUE(ribbon.ownedByFrame);

    CRVPaneView* pane = frame->GetNavPane();
    // The entry is looked up by its path in the navigation tree.
    QTreeWidgetItem* entry = pane->FindItem({"CorvaneRV", "RV Driver Contact Way"});
    ASSERT_NE(entry, nullptr);
    const ModalProbe tree = OpenAndClose(*frame, [&] { pane->OnTreeDoubleClick(entry); });
    EXPECT_EQ(tree.title, "联系我们");
    // No modal widget remains, showing that Escape closed the dialog opened from the tree.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
