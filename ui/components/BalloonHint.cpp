/*
 * Draws and places a frameless tool-tip window shaped as a rounded box with a stem. ShowBalloon
 * stores the header, icon and text, and Place then measures them (BodySize), positions the window
 * against the anchor and the screen's free area, sets FStemX and FStemDown, and cuts the window's
 * mask from Outline. paintEvent draws that same outline and the content. BodyRect and Outline both
 * read the current size and FStemX/FStemDown, so Place must set the geometry before it builds the
 * mask. An event filter on the form hides the balloon when the form closes, hides or moves, or
 * when a resize leaves the tip outside it.
 */
#include "ui/components/BalloonHint.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int kStemHeight = 12;
constexpr int kStemWidth = 14;
constexpr int kStemInset = 18; // the tip's usual distance from the balloon's left edge
constexpr int kPadding = 9;
constexpr int kIconSize = 16;
constexpr int kRadius = 6;
// Text wraps at this width: the window is sized from it, and paintEvent wraps in the content rect
// that width produced.
constexpr int kMaxTextWidth = 360;

// biInfo, and any kind not listed, gets the information icon; paintEvent calls this only for a
// kind other than biNone.
QStyle::StandardPixmap StandardIcon(TBalloonIconKind Kind)
{
    switch (Kind) {
    case biWarning: return QStyle::SP_MessageBoxWarning;
    case biError: return QStyle::SP_MessageBoxCritical;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

QString ShownText(const QString& Text)
{
    QString shown = Text;
    // "\r\n" is replaced first so that it gives one line break, not two; a lone "\r" then also
    // becomes a break.
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

// The window has no frame and never takes focus, so the edit being typed in keeps it; the form is
// its parent, so it is deleted with the form.
TYarroBalloonHint::TYarroBalloonHint(QWidget* Form)
    : QWidget(Form, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FForm(Form),
      FTimer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    FTimer->setSingleShot(true);
    // Single-shot, so each ShowBalloon hides the balloon at most once.
    connect(FTimer, &QTimer::timeout, this, &TYarroBalloonHint::HideBalloon);
    // The filter is what lets eventFilter follow the form's close, hide, move and resize.
    if (FForm != nullptr)
        FForm->installEventFilter(this);
}

void TYarroBalloonHint::ShowBalloon(QWidget* Anchor, const QString& Header, TBalloonIconKind Icon,
                                    const QString& Text, int VisibleTime)
{
    FAnchor = Anchor;
    FHeader = Header;
    FIcon = Icon;
    FText = Text;
    // The fields are kept even with no anchor, but nothing is shown or hidden then: a balloon
    // already up stays where it was.
    if (FAnchor == nullptr)
        return;
    Place();
    show();
    raise();
    update();
    // Stopping first keeps an earlier balloon's timer from hiding this one early; with VisibleTime
    // 0 or less no timer runs and the balloon stays until HideBalloon.
    FTimer->stop();
    if (VisibleTime > 0)
        FTimer->start(VisibleTime);
}

void TYarroBalloonHint::HideBalloon()
{
    FTimer->stop();
    hide();
}

QPoint TYarroBalloonHint::AnchorPoint() const
{
    if (FAnchor == nullptr)
        return QPoint();
    // For a 100×24 anchor this is its local point (50, 24), mapped to screen coordinates.
    return FAnchor->mapToGlobal(QPoint(FAnchor->width() / 2, FAnchor->height()));
}

QPoint TYarroBalloonHint::StemTip() const
{
    return FStemDown ? mapToGlobal(QPoint(FStemX, height() - 1)) : mapToGlobal(QPoint(FStemX, 0));
}

QSize TYarroBalloonHint::BodySize() const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics headerMetrics(bold);
    const QFontMetrics textMetrics(font());
    const QRect textRect =
        textMetrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, ShownText(FText));
    // The 6-pixel gaps (icon to header, header to text) match the ones paintEvent leaves; change
    // them together.
    const int headerWidth = (FIcon != biNone ? kIconSize + 6 : 0) + headerMetrics.horizontalAdvance(FHeader);
    const int headerHeight = std::max(FIcon != biNone ? kIconSize : 0, headerMetrics.height());
    // A little room beyond the measured width, so the text wraps at the same places when drawn.
    const int width = std::max(headerWidth, textRect.width() + 4) + 2 * kPadding;
    const int height = headerHeight + 6 + textRect.height() + 2 * kPadding;
    // The width never drops below 38 pixels (18 + 14 + 6): room for the stem at its usual inset
    // plus a rounded corner.
    return QSize(std::max(width, kStemInset + kStemWidth + kRadius), height);
}

void TYarroBalloonHint::Place()
{
    const QSize body = BodySize();
    const QSize whole(body.width(), body.height() + kStemHeight);
    const QPoint tip = AnchorPoint();
    QScreen* screen = FAnchor->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(tip - QPoint(2000, 2000), QSize(4000, 4000));

    // The balloon starts kStemInset left of the tip, is pushed left to fit the area's right edge,
    // then right to fit its left edge, and the left edge wins. With the area at 0..1919, a width
    // of 300 and the tip at x 1900: 1882 becomes min(1882, 1620) = 1620, and FStemX becomes 280.
    int left = tip.x() - kStemInset;
    left = std::min(left, area.right() + 1 - whole.width());
    left = std::max(left, area.left());
    FStemX = std::clamp(tip.x() - left, kRadius + kStemWidth / 2, whole.width() - kRadius - kStemWidth / 2);
    // The balloon goes above only when hanging below would pass the area's bottom: with the bottom
    // row at 1039, a tip at y 1000 and a height of 100, 1100 > 1040 turns it up.
    FStemDown = tip.y() + whole.height() > area.bottom() + 1;
    // Above the anchor, the balloon ends at the anchor's top edge rather than at the tip, so it
    // does not cover the anchor.
    const int top = FStemDown ? tip.y() - whole.height() - (FAnchor->height()) : tip.y();
    setGeometry(QRect(QPoint(left, top), whole));
    // The window's own shape: without a compositing manager a translucent window's clear
    // corners show black, so the balloon is cut to its outline (and its pen) instead.
    QPainterPathStroker pen;
    // The 2-pixel stroke widens the mask past the outline, so the antialiased 1-pixel border drawn
    // along it is not clipped.
    pen.setWidth(2);
    const QPainterPath outline = Outline();
    setMask(QRegion(outline.united(pen.createStroke(outline)).toFillPolygon().toPolygon()));
}

QRectF TYarroBalloonHint::BodyRect() const
{
    // The half-pixel offsets put the 1-pixel pen on pixel centres. The stem's kStemHeight rows lie
    // below the body when FStemDown and above it otherwise.
    return FStemDown ? QRectF(0.5, 0.5, width() - 1.0, height() - kStemHeight - 1.0)
                     : QRectF(0.5, kStemHeight + 0.5, width() - 1.0, height() - kStemHeight - 1.0);
}

QPainterPath TYarroBalloonHint::Outline() const
{
    const QRectF body = BodyRect();
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath stem;
    const qreal x = FStemX;
    // The stem is a triangle whose vertical side stands at FStemX; it overlaps the body by a
    // pixel, so the union is one shape.
    if (FStemDown) {
        stem.moveTo(x, height() - 0.5);
        stem.lineTo(x + kStemWidth, body.bottom() - 1);
        stem.lineTo(x, body.bottom() - 1);
    } else {
        // Pointing up and to the left: the stem's slanted side rises from the right.
        stem.moveTo(x, 0.5);
        stem.lineTo(x + kStemWidth, body.top() + 1);
        stem.lineTo(x, body.top() + 1);
    }
    stem.closeSubpath();
    return path.united(stem);
}

void TYarroBalloonHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Colours come from the application palette's tool-tip roles, not from the widget's own
    // palette.
    const QPalette& pal = QApplication::palette();
    const QRectF body = BodyRect();
    const QPainterPath path = Outline();
    painter.setPen(QPen(pal.color(QPalette::ToolTipText), 1));
    painter.setBrush(pal.color(QPalette::ToolTipBase));
    painter.drawPath(path);

    // The body less kPadding all round is the same padding BodySize added, so the text wraps at
    // the width it was measured at.
    QRect content = body.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    int headerLeft = content.left();
    QFont bold = font();
    bold.setBold(true);
    // Computed as in BodySize; the two must agree, or the text would start at another height than
    // the one measured.
    const int headerHeight = std::max(FIcon != biNone ? kIconSize : 0, QFontMetrics(bold).height());
    if (FIcon != biNone) {
        const QIcon icon = style()->standardIcon(StandardIcon(FIcon));
        icon.paint(&painter, QRect(headerLeft, content.top() + (headerHeight - kIconSize) / 2, kIconSize, kIconSize));
        headerLeft += kIconSize + 6;
    }
    painter.setPen(pal.color(QPalette::ToolTipText));
    painter.setFont(bold);
    painter.drawText(QRect(headerLeft, content.top(), content.right() - headerLeft + 1, headerHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, FHeader);
    painter.setFont(font());
    painter.drawText(content.adjusted(0, headerHeight + 6, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     ShownText(FText));
}

bool TYarroBalloonHint::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only the form's events count, and only while the balloon is shown; every event is still
    // passed on and none is swallowed.
    if (Watched == FForm && isVisible()) {
        switch (Event->type()) {
        case QEvent::Close:
        case QEvent::Hide:
        case QEvent::Move:
            HideBalloon();
            break;
        // A resize hides the balloon only when the tip no longer lies inside the form, or when the
        // anchor has been deleted and the QPointer is null.
        case QEvent::Resize:
            if (FAnchor == nullptr || !FForm->rect().contains(FForm->mapFromGlobal(AnchorPoint())))
                HideBalloon();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
