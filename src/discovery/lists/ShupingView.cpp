/*
 * Fills, lays out and measures one review row. The first reset() builds the subviews, and later
 * calls reuse them, changing the look only when the style differs. The height is computed
 * separately, on a throwaway label, from the same insets, font, line spacing and text that the
 * visible view uses. A change to one of these has to reach both paths, or rows will cut off their
 * text or leave gaps. The cell passes its stored item and style to that calculation.
 */
#include "discovery/lists/ShupingView.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/actions/LCQuorvelConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/query/CatalogueDates.h"
#include "platform/foundation/character_set.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/link_label.h"
#include "ui/bases/CellClasses.h"
#include "ui/bases/UiServices.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using fnd::Value;

namespace {

const QString kSearchBookScheme = QStringLiteral("locallinkSearchBook://");

// Insets of the text: top, left, bottom, right.
struct Insets
{
    double top, left, bottom, right;
};
// These insets have to agree with the fixed frames in layoutSubviews(). The picture ends at 15 +
// 36 = 51, so card text starts 15 below it and list text 10 below. The card's bottom 63 holds a
// gap of 13, the information line (from 50 to 30 above the bottom), a gap of 20 and the band of
// 10. The list's left 61 lines the text up with the name.
constexpr Insets kCardInsets{66, 15, 63, 15};
constexpr Insets kListInsets{61, 61, 20, 15};

QColor grey(float level)
{
    return LCDeviceInfoManager::colorWithWhite(level).current();
}

QFont detailFont()
{
    // The text face of the review; the system face where it is not installed.
    QFont font = kit::systemFont(16);
    font.setFamilies({QStringLiteral("HelveticaNeue"), font.family()});
    return font;
}

constexpr double kLineSpacing = 12;

double screenWidth()
{
    return kit::DeviceProfile::current().size.width();
}

// The first time in "createdTime": the first date in its text, else its numeric value.
double createdTime(const Value &value, double now)
{
    if (value.isNothing()) return 0;
    const QString text = value.toString();
    const QList<double> dates = cataloguedates::datesInText(text, now);
    if (!dates.isEmpty()) return dates.first();
    return value.isNumber() ? value.toDouble() : text.trimmed().toDouble();
}

// Authors' pictures are made round once, as they are cached, with smooth edges (a view's
// clip would cut them in steps).
class RoundAvatarTransformer : public image::Transformer
{
public:
    QString transformerKey() const override { return QStringLiteral("shupingAvatar"); }
    QImage transformedImage(QImage image, const QString &) const override
    {
        const double scale = std::max(1.0, kit::DeviceProfile::current().scale);
        // Drawn in device pixels: at scale 3 the 36-point picture is 108 pixels wide.
        const int side = int(std::ceil(36 * scale));
        QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
        round.fill(Qt::transparent);
        QPainter p(&round);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The picture covers the square and is then centred. A 200 x 100 picture at side 108
        // becomes 216 x 108, and the offset (108 - 216) / 2 = -54 cuts the same amount from left
        // and right.
        const QImage scaled =
            image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QTransform centre = QTransform::fromTranslate((side - scaled.width()) / 2.0,
                                                      (side - scaled.height()) / 2.0);
        // Painting the circle with the picture as its brush lets antialiasing blend the edge,
        // which a clip path would not do as smoothly.
        QBrush brush(scaled);
        brush.setTransform(centre);
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        // Kept a hair inside the view's own rounded clip.
        p.drawEllipse(
            QRectF(0, 0, side, side).adjusted(scale / 2, scale / 2, -scale / 2, -scale / 2));
        p.end();
        // Set after painting, since a ratio set earlier would make the painter scale the pixel
        // coordinates used above. The 108 pixels then count as 36 points.
        round.setDevicePixelRatio(scale);
        return round;
    }
};

const image::Context &avatarContext()
{
    // One transformer serves all review views; it is made at the first picture and kept until the
    // program ends.
    static const image::Context context{std::make_shared<RoundAvatarTransformer>(), {}, {}};
    return context;
}

} // namespace

ShupingView::ShupingView(const QRectF &frame, kit::View *parent) : kit::View(frame, parent) {}

// Both reset() and heightForItem() take their text from here, so what is measured is what is
// drawn. The line break appears only when both parts are present.
QString ShupingView::detailText(const Value &item)
{
    const bool hasTitle = !item["title"].isNothing();
    const bool hasDetail = !item["detail"].isNothing();
    if (hasTitle && hasDetail)
        return item["title"].toString() + QLatin1Char('\n') + item["detail"].toString();
    if (hasTitle) return item["title"].toString();
    if (hasDetail) return item["detail"].toString();
    return {};
}

// Positions count QChars in the given text and take in the brackets, while the address holds the
// bare name. In "看《三体》吧" the link starts at 1 with length 4 and searches for 三体.
std::vector<ShupingView::Link> ShupingView::bookLinks(const QString &text)
{
    static const QRegularExpression bookName(QStringLiteral("《[^》]+》"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // Brackets are trimmed along with spaces because a match may begin with more than one: "《《三体》"
    // still gives 三体.
    static const fnd::CharacterSet trim([](char32_t c) {
        return c == U'《' || c == U'》' || fnd::CharacterSet::whitespaceAndNewlines().contains(c);
    });
    std::vector<Link> links;
    for (auto it = bookName.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() < 3) continue;
        const QString name = trim.trimmed(match.captured());
        // "《 》" matches the pattern but has no name left after trimming, so it gets no link.
        if (name.isEmpty()) continue;
        links.push_back({int(match.capturedStart()), int(match.capturedLength()),
                         kSearchBookScheme + LCCommonTool::getUrlEncode(name)});
    }
    return links;
}

// The time and reply parts end in a space, so whichever parts are present join without further
// checks. With no time, 3 replies and the extra text "x", the result is "共3条跟贴 x".
QString ShupingView::moreInfoText(const Value &item, bool card, double now)
{
    QString info;
    const double time = createdTime(item["createdTime"], now);
    if (time > 0) {
        // The two formatters take different things: the card's gets the moment itself, the list's
        // gets the seconds passed since then.
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        info += card ? QStringLiteral("发表于%1").arg(tool.getLCFormatTimeStringV3(time))
                     : tool.getLCFormatTimeStringV1(now - time);
        info += QLatin1Char(' ');
    }
    if (item["replyCount"].toInt() >= 1)
        info += QStringLiteral("共%1条跟贴 ").arg(item["replyCount"].toString());
    if (item["moreInfo"].isText()) info += item["moreInfo"].text();
    return info;
}

// Runs once per view, from the first reset(). The information label must exist before applyStyle()
// is called at the end, which copies its colour and font for the score.
void ShupingView::createView(qint64 listStyle)
{
    m_curTime = LCCommonTool::sharedInstance().getLastestTimeStamp();
    m_imageView = new kit::ImageView(QRectF(15, 15, 36, 36), this);
    m_imageView->setCornerRadius(18);
    m_imageView->setBackgroundColor(grey(230));
    m_nameLb = new kit::Label(QRectF(61, 15, screenWidth() - 61, 36), this);
    m_nameLb->setAutoresizingMask(kit::FlexibleWidth);
    m_nameLb->setFont(kit::systemFont(15, true));
    m_nameLb->setTextColor(grey(97));
    m_moreInfoLb = new kit::Label(this);
    m_moreInfoLb->setTextColor(grey(152));
    m_moreInfoLb->setFont(kit::systemFont(14));
    m_detailLb = new kit::LinkLabel(this);
    m_detailLb->setFont(detailFont());
    m_detailLb->setTextColor(grey(51));
    m_detailLb->setNumberOfLines(0);
    m_detailLb->setLineSpacing(kLineSpacing);
    m_detailLb->linkUnderlined = false;
    m_detailLb->linkColor = ui::UiServices::current().device->barBtnColor().current();
    // Captures nothing of the view, so the handler does not depend on the view's lifetime.
    m_detailLb->onLinkTapped = [](const QString &link) {
        ui::UiServices::current().actions->openLink(link);
    };
    applyStyle(listStyle != 0);
}

// The score and the band are created together at the first card and afterwards only hidden, so a
// non-null m_scoreLb also vouches for m_line. The cell is looked for two levels up, above its
// content view; a view placed elsewhere finds none and skips the separator. Frames differ between
// the looks, hence the layout at the end.
void ShupingView::applyStyle(bool card)
{
    m_card = card;
    if (card && !m_scoreLb) {
        m_scoreLb = new kit::Label(this);
        m_scoreLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_scoreLb->setTextColor(m_moreInfoLb->textColor());
        m_scoreLb->setFont(m_moreInfoLb->font());
        m_line = new kit::View(this);
        m_line->setBackgroundColor(grey(243));
    }
    if (m_scoreLb) {
        m_scoreLb->setHidden(!card);
        m_line->setHidden(!card);
    }
    m_moreInfoLb->setAlignment(card ? Qt::AlignLeft | Qt::AlignVCenter
                                    : Qt::AlignRight | Qt::AlignVCenter);
    // A compact row's separator starts under the name.
    if (auto *cell =
            dynamic_cast<kit::TableViewCell *>(superview() ? superview()->superview() : nullptr))
        cell->separatorInsetLeft = card ? 16 : 61;
    layoutSubviews();
}

void ShupingView::layoutSubviews()
{
    kit::View::layoutSubviews();
    // Layout can come before the first reset(), when there are no subviews. m_detailLb is the last
    // one createView() makes, so once it is set the name and information labels exist too.
    if (!m_detailLb) return;
    const QRectF b = bounds();
    const Insets in = m_card ? kCardInsets : kListInsets;
    if (m_card) {
        m_moreInfoLb->setFrame(QRectF(15, b.height() - 50, b.width() - 15, 20));
        m_scoreLb->setFrame(QRectF(0, 15, b.width() - 30, 36));
        m_line->setFrame(QRectF(0, b.height() - 10, b.width(), 10));
    } else {
        m_moreInfoLb->setFrame(QRectF(0, 15, b.width() - 30, 36));
    }
    m_nameLb->setFrame(QRectF(61, 15, std::max(0.0, b.width() - 61), 36));
    // At a width of 320 the text gets 320 - 15 - 15 = 290 in a card and 320 - 61 - 15 = 244 in a
    // list row. The lower limit of 0 keeps a view smaller than its insets from getting a negative
    // size.
    m_detailLb->setFrame(QRectF(in.left, in.top, std::max(0.0, b.width() - in.left - in.right),
                                std::max(0.0, b.height() - in.top - in.bottom)));
}

// The style is settled before any text is set, because a switch to the card look may first have to
// create the score label.
void ShupingView::reset(const Value &item, qint64 listStyle, const QString &sourceName)
{
    if (!m_detailLb)
        createView(listStyle);
    else if ((listStyle != 0) != m_card)
        applyStyle(listStyle != 0);
    m_nameLb->setText(item["fromUserName"].toString());
    // A reused view may still be loading the previous author's picture; the load is cancelled and
    // the old picture removed, so neither shows beside the new name. Without an address the grey
    // circle remains.
    image::cancelImageLoad(m_imageView);
    m_imageView->setImage(QImage());
    if (item["fromUserCover"].isNonEmptyText())
        image::setImageWithURL(m_imageView, item["fromUserCover"].text(), sourceName,
                               image::ViewLoad{{}, {}, 0, avatarContext(), {}});
    if (m_scoreLb)
        m_scoreLb->setText(m_card ? item["score"].toString() + QStringLiteral("分") : QString());
    m_moreInfoLb->setText(moreInfoText(item, m_card, m_curTime));
    const QString text = detailText(item);
    // Links are ranges within this text, so the text has to be set before they are added.
    m_detailLb->setText(text);
    for (const Link &link : bookLinks(text))
        m_detailLb->addLink(link.address, link.start, link.length);
}

double ShupingView::heightForItem(const Value &item, qint64 listStyle, double width)
{
    const Insets in = listStyle != 0 ? kCardInsets : kListInsets;
    kit::LinkLabel measure;
    measure.setFont(detailFont());
    measure.setLineSpacing(kLineSpacing);
    measure.setText(detailText(item));
    // The height of 1e6 leaves the text practically unlimited, so width alone decides the
    // wrapping. The width is kept at 1 or more for cells narrower than their insets.
    const double text =
        measure.sizeThatFits(QSizeF(std::max(1.0, width - in.left - in.right), 1e6)).height();
    // Rounded up so the last line is not cut: in a list row a text height of 40.2 gives 61 + 40.2
    // + 20 = 121.2, returned as 122.
    return std::ceil(in.top + text + in.bottom);
}

ShupingListCell::ShupingListCell(const QString &reuseIdentifier)
    : kit::TableViewCell(kit::CellStyle::Default, reuseIdentifier)
{
    setShupingView(new ShupingView(contentView()->bounds(), contentView()));
}

// The cell deletes the view it held, so passing the current one must return early. A new view is
// sized but not given a parent here; the caller has to create it inside the content view, as the
// constructor does. Null leaves the cell without a review view.
void ShupingListCell::setShupingView(ShupingView *view)
{
    if (m_view == view) return;
    delete m_view;
    m_view = view;
    if (m_view) {
        m_view->setFrame(contentView()->bounds());
        m_view->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
}

// Measures m_item and m_style, not what the view currently shows, so both must be set for the row
// before its height is asked.
double ShupingListCell::heightForWidth(double width)
{
    return ShupingView::heightForItem(m_item, m_style, width);
}

void ShupingListCell::registerCellClass()
{
    ui::registerTableCellClass(QStringLiteral("ShupingListCell"),
                               [](const QString &id) { return new ShupingListCell(id); });
}
