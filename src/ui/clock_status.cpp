#include "ui/clock_status.hpp"

#include "text/time_text.hpp"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace kongju {
namespace {

// The one poll behind every pane; it exists while any pane does.
class ClockPoll {
public:
    static void Add(ClockStatus* pane)
    {
        Instance().panes_.push_back(pane);
        if (!Instance().timer_) {
            Instance().timer_ = new QTimer;
            Instance().timer_->setInterval(ClockStatus::kPollMs);
            QObject::connect(Instance().timer_, &QTimer::timeout, [] { Instance().Tick(); });
            Instance().timer_->start();
        }
    }

    static void Remove(ClockStatus* pane)
    {
        auto& panes = Instance().panes_;
        panes.erase(std::remove(panes.begin(), panes.end(), pane), panes.end());
        if (panes.empty()) {
            delete Instance().timer_;
            Instance().timer_ = nullptr;
        }
    }

private:
    static ClockPoll& Instance()
    {
        static ClockPoll poll;
        return poll;
    }

    void Tick()
    {
        for (ClockStatus* pane : panes_)
            if (pane->isVisible())
                pane->Refresh();
    }

    std::vector<ClockStatus*> panes_;
    QTimer* timer_ = nullptr;
};

}  // namespace

ClockStatus::ClockStatus(const LocaleFormats* formats, Clock clock, QWidget* parent)
    : QFrame(parent), formats_(formats), clock_(std::move(clock))
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    text_ = FormatClock(clock_(), *formats_);  // right at the first paint
    ClockPoll::Add(this);
}

ClockStatus::~ClockStatus()
{
    ClockPoll::Remove(this);
}

void ClockStatus::Refresh()
{
    const QString next = FormatClock(clock_(), *formats_);
    if (next == text_)
        return;
    text_ = next;
    setAccessibleName(text_);
    update();
}

void ClockStatus::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace kongju
