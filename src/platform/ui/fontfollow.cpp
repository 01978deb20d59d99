/*
 * Attaches a filter object to a widget that calls a callback whenever the widget receives an
 * application or own font change. The filter is the widget's child, so it goes when the widget is
 * destroyed.
 */
#include "platform/ui/fontfollow.h"

#include <QEvent>
#include <QWidget>

namespace ui {
namespace {

class CFontFollower : public QObject {
public:
    CFontFollower(QWidget* watched, std::function<void()> apply) : QObject(watched), m_apply(std::move(apply))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // m_bApplying stops the FontChange that apply may cause on the widget from running apply
        // again.
        if (!m_bApplying && (type == QEvent::ApplicationFontChange || type == QEvent::FontChange)) {
            m_bApplying = true;
            m_apply();
            m_bApplying = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_apply;
    bool m_bApplying = false;
};

} // namespace

void FollowFontChanges(QWidget* watched, std::function<void()> apply)
{
    if (watched && apply)
        new CFontFollower(watched, std::move(apply));
}

} // namespace ui
