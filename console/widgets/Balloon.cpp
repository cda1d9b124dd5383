/*
 * Shows one balloon form next to a component: a title, an HTML description that loads no
 * resources, an optional link to another page, and three buttons whose faces are drawn here.
 * ShowComponentBalloon fills the form, sizes it with BalloonLayout and places it with PlaceBalloon
 * at the first of four positions that fits the work area. It records that placement in
 * BalloonPlacement and masks the window to a rounded body with a pointer. Button clicks work from
 * the metrics of the remembered holder, read instance lists only while holding the holder's lock
 * through UnderComponentLock, and hand the chosen metric or page to the Actions callbacks. A press
 * on the form, a release on the description or link, or losing activation hides the balloon.
 */
#include "console/widgets/Balloon.h"

#include "console/core/Lock.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/widgets/ControlPaint.h"
#include "console/widgets/MonLittleSpeedButton.h"
#include "console/widgets/draw/Bitmap32.h"
#include "console/widgets/draw/MonPaintBox.h"
#include "console/widgets/draw/ProgramFont.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextDocument>
#include <QThread>

#include <mutex>

namespace zt {

// Where the shown balloon sits relative to its anchor; ShapeBalloonWindow reads it to cut the
// mask.
uint8_t BalloonPlacement = bpNone;
// The single form the free ShowComponentBalloon uses; the form's destructor clears it.
TfrmBalloon* frmBalloon = nullptr;

namespace {

constexpr int ButtonWidth = 80;
// Each face image holds two halves, FaceHalf pixels each: the caption in black on the left and,
// for faces without a menu arrow, the same caption in grey on the right.
constexpr int FaceHalf = ButtonWidth - 6;        // one glyph
constexpr int FaceCaptionCentre = FaceHalf / 2;   // 37
constexpr int FaceMaxHeight = 14;                 // fits the 18-pixel button inside its edge
constexpr TColor DisabledGlyphColor = 0x909090;
constexpr char FaceSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QFont BalloonFont(bool bold) {
    RegisterWidgetFaces();
    QFont font("Tahoma");
    // Tahoma at 11 pixels, bold for the title.
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

// Glyphs on the button faces are drawn in plain pixels, as on a bitmap's canvas.
QFont FaceFont() {
    QFont font = BalloonFont(false);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Qt reads local files named in HTML when the view does not load them itself: this document
// loads nothing at all.
class TNoResourceDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// A menu caption shows "&" itself, not as a shortcut mark.
QString MenuCaption(const std::string& text) { return QString::fromStdString(text).replace("&", "&&"); }

bool IsAllInstances(const TMetric& metric) { return metric.Instance == AllInstancesName; }

QImage InformationIcon() {
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // A 16-pixel blue disc with a white dot on rows 3 to 4 and a stem on rows 7 to 12; the 0.5
    // offsets place the antialiased disc on pixel centres.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1E, 0x5A, 0xC8));
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(7, 7, 2, 6));
    painter.drawRect(QRectF(7, 3, 2, 2));
    return icon;
}

// The menu arrow: 5, 3 and 1 pixels in black, one row under the other.
void DrawMenuArrow(QImage& face, int a, int b) {
    // Example: a = 50 and b = 5 set x 50 to 54 on row 5, x 51 to 53 on row 6 and x 52 on row 7;
    // pixels outside the face are skipped.
    for (int row = 0; row < 3; ++row)
        for (int x = a + row; x < a + 5 - row; ++x)
            if (face.valid(x, b + row))
                face.setPixelColor(x, b + row, Qt::black);
}

} // namespace

// ---- Placement and shape -------------------------------------------------------------------------

TBalloonLayout BalloonLayout(bool large, bool linked) {
    // The large balloon adds 200 to every value, except that the unlinked -1 stays, which
    // ApplyLayout takes as no link row to move. With the link, three of the other values grow by
    // 17 and one stays at 100 + extra.
    const int extra = large ? 200 : 0;
    if (linked)
        return {163 + extra, 144 + extra, 125 + extra, 100 + extra, 196 + extra};
    return {146 + extra, 127 + extra, -1, 100 + extra, 179 + extra};
}

bool BalloonOutsideWorkArea(const QRect& bounds, const QRect& workArea) {
    // Right and bottom edges are taken as left + width and top + height, so a form that exactly
    // fills the work area counts as inside: left 1000 and width 24 in an area starting at 0 with
    // width 1024 reach 1024, which is not beyond it.
    return bounds.left() < workArea.left() || bounds.top() < workArea.top() ||
           bounds.left() + bounds.width() > workArea.left() + workArea.width() ||
           bounds.top() + bounds.height() > workArea.top() + workArea.height();
}

TBalloonPosition PlaceBalloon(QPoint anchor, QSize formSize, const QRect& workArea) {
    // Offsetting by BalloonPointerInset puts the pointer, drawn that far in from the near edge,
    // over the anchor; rightward forms extend to the right of it and leftward forms to the left.
    const int rightward = anchor.x() - BalloonPointerInset;
    const int leftward = anchor.x() - formSize.width() + BalloonPointerInset;
    // Example: an anchor at y 300 and a form 179 high put an above form's top at 121.
    const int above = anchor.y() - formSize.height();
    const TBalloonPosition tries[] = {
        {bpBelowRight, {rightward, anchor.y()}, BalloonBackTopBelow},
        {bpBelowLeft, {leftward, anchor.y()}, BalloonBackTopBelow},
        {bpAboveRight, {rightward, above}, BalloonBackTopAbove},
        {bpAboveLeft, {leftward, above}, BalloonBackTopAbove},
    };
    // The first try that fits wins, below before above and right before left; when none fits,
    // above-left is used anyway.
    for (const TBalloonPosition& position : tries)
        if (!BalloonOutsideWorkArea(QRect(position.TopLeft, formSize), workArea))
            return position;
    return tries[3];
}

QRegion BalloonRegion(uint8_t placement, int width, int height) {
    // The body is cut short by the pointer height on the pointer's side. The pointer is a right
    // triangle whose vertical edge stands BalloonPointerInset in from the left edge for rightward
    // placements and from the right edge for leftward ones. bpNone and any other value give the
    // rounded body alone.
    const int p = BalloonPointerHeight, inset = BalloonPointerInset;
    QRect body(0, 0, width, height);
    QPolygon pointer;
    switch (placement) {
    case bpBelowRight:
        body.setTop(p);
        pointer << QPoint(inset, 0) << QPoint(inset, p) << QPoint(inset + p, p);
        break;
    case bpBelowLeft:
        body.setTop(p);
        pointer << QPoint(width - inset, 0) << QPoint(width - inset, p) << QPoint(width - inset - p, p);
        break;
    case bpAboveRight:
        // QRect's bottom is inclusive, so the body ends p rows above the form's bottom, and the
        // pointer's base lies on the body's last row.
        body.setBottom(height - p - 1);
        pointer << QPoint(inset, height) << QPoint(inset, height - p - 1) << QPoint(inset + p, height - p - 1);
        break;
    case bpAboveLeft:
        body.setBottom(height - p - 1);
        pointer << QPoint(width - inset, height) << QPoint(width - inset, height - p - 1)
                << QPoint(width - inset - p, height - p - 1);
        break;
    default:
        break;
    }
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(body), 8, 8);
    // The radius-8 rounded rectangle becomes a polygon so it can serve as a region for the window
    // mask.
    QRegion region(rounded.toFillPolygon().toPolygon());
    if (!pointer.isEmpty())
        region = region.united(QRegion(pointer, Qt::WindingFill));
    return region;
}

std::string PageLinkHtml(const std::string& pageId, const std::string& pageCaption) {
    // Both the page id and the caption are escaped; the id becomes the href that PageLinkClick
    // receives.
    return "<P align=\"center\"><A HREF=\"" + HtmlEscapeAll(pageId) + "\">Click here</A> to view the \"" +
           HtmlEscapeAll(pageCaption) + "\" page.</P>";
}

TBalloonButtonState BalloonButtonStates(const IHolderPort& component) {
    // Enabled needs a holder that is not an information object and has at least one metric. With
    // one metric, History gets a menu only for the all-instances metric; with two or more, both
    // buttons get menus. With exactly one metric, Assistance follows that metric's HasAssistance.
    TBalloonButtonState state;
    const TMetrics* metrics = component.GetMetrics();
    const int count = metrics != nullptr ? metrics->Count() : 0;
    state.Enabled = !component.GetIsInformationObject() && count > 0;
    state.AssistanceEnabled = state.Enabled;
    if (state.Enabled) {
        if (count < 2) {
            state.HistoryMenu = IsAllInstances(*metrics->Get(0));
        } else {
            state.AssistanceMenu = true;
            state.HistoryMenu = true;
        }
    }
    if (count == 1)
        state.AssistanceEnabled = metrics->Get(0)->HasAssistance;
    return state;
}

// ---- The HTML view ---------------------------------------------------------------------------------

TBalloonTextBrowser::TBalloonTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Links neither open nor follow, no search path is set, and both the view and its document
    // answer every resource request with nothing, so HTML in the description pulls in no files.
    setDocument(new TNoResourceDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
}

QVariant TBalloonTextBrowser::loadResource(int, const QUrl&) { return {}; }

// ---- The balloon form ----------------------------------------------------------------------------

TfrmBalloon::TfrmBalloon(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setFont(BalloonFont(false));
    resize(BalloonFormWidth, BalloonLayout(false, false).FormHeight);
    // The available geometry of the screen under the point, of the primary screen when the point
    // is on none, and an empty rectangle with no screen at all.
    WorkAreaAt = [](QPoint point) {
        QScreen* screen = QGuiApplication::screenAt(point);
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->availableGeometry() : QRect();
    };

    pbBalloonBack_ = new TMonPaintBox(this);
    // Initial back geometry; each showing resets its top, and ApplyLayout resets its height.
    pbBalloonBack_->setGeometry(BalloonBackLeft, BalloonBackTopBelow, BalloonBackWidth, 163);

    lblPageLink_ = new QLabel(pbBalloonBack_);
    lblPageLink_->setGeometry(4, 125, 248, 17);
    lblPageLink_->setTextFormat(Qt::RichText);
    lblPageLink_->setOpenExternalLinks(false);
    lblPageLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QPalette linkPalette = lblPageLink_->palette();
    linkPalette.setColor(QPalette::Link, QColorFromTColor(clBlue));
    lblPageLink_->setPalette(linkPalette);
    lblPageLink_->hide();
    connect(lblPageLink_, &QLabel::linkActivated, this, [this](const QString& href) { PageLinkClick(href); });

    lblTitle_ = new QLabel(pbBalloonBack_);
    lblTitle_->setGeometry(25, 1, 227, 13);
    lblTitle_->setTextFormat(Qt::PlainText);
    lblTitle_->setFont(BalloonFont(true));

    image1_ = new QLabel(pbBalloonBack_);
    image1_->setGeometry(4, 0, 16, 16);
    image1_->setPixmap(QPixmap::fromImage(InformationIcon()));

    // The three buttons share one look and sit at x 4, 88 and 172: 80 pixels wide with 4 between
    // them.
    const auto makeButton = [this](int left, std::function<void()> click) {
        auto* button = new TMonLittleSpeedButton(pbBalloonBack_);
        button->setGeometry(left, 143, ButtonWidth, 18);
        button->SetNumBitmaps(2);
        button->SetEdgeColor(clBlack);
        button->SetColor(0xDDDDDD);
        button->SetOverColor(0xEEEEEE);
        button->SetDownColor(clCream);
        button->SetShowBorder(true);
        button->OnClick = std::move(click);
        return button;
    };
    sbAssistance_ = makeButton(4, [this] { AssistanceClick(); });
    sbViewHistory_ = makeButton(88, [this] { ViewHistoryClick(); });
    sbEditThresholds_ = makeButton(172, [this] { EditThresholdsClick(); });

    htmDescription_ = new TBalloonTextBrowser(pbBalloonBack_);
    htmDescription_->setGeometry(4, 21, 248, 100);
    htmDescription_->setFrameShape(QFrame::Box);
    htmDescription_->setLineWidth(1);
    htmDescription_->setTextInteractionFlags(Qt::NoTextInteraction);
    htmDescription_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    htmDescription_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont descriptionFont("Tahoma");
    descriptionFont.setPointSize(8);
    htmDescription_->setFont(descriptionFont);
    htmDescription_->document()->setDefaultFont(descriptionFont);
    htmDescription_->document()->setDocumentMargin(2);
    QPalette descriptionPalette = htmDescription_->palette();
    descriptionPalette.setColor(QPalette::Base, QColorFromTColor(clCream));
    descriptionPalette.setColor(QPalette::Text, Qt::black);
    htmDescription_->setPalette(descriptionPalette);

    popAssistance_ = new QMenu(this);
    popViewHistory_ = new QMenu(this);

    // Releases on the description's viewport and on the link label reach eventFilter, which closes
    // the balloon.
    htmDescription_->viewport()->installEventFilter(this);
    lblPageLink_->installEventFilter(this);
    BuildButtonFaces();
}

TfrmBalloon::~TfrmBalloon() {
    // Cleared only when the global points at this form.
    if (frmBalloon == this)
        frmBalloon = nullptr;
}

void TfrmBalloon::BuildButtonFaces() {
    pbBalloonBack_->SetColor(clCream);
    const QFont font = FaceFont();
    const QFontMetrics metrics(font);
    // Face height is the sample's bounding height, at most 14.
    const int height = std::min(FaceMaxHeight, metrics.boundingRect(FaceSample).height());
    struct TFaceGlyph {
        TFace Face;
        const char* Caption;
        bool Menu;
    };
    const TFaceGlyph glyphs[] = {{fcAssistance, "Assistance", false},
                               {fcAssistanceMenu, "Assistance", true},
                               {fcViewHistory, "View History", false},
                               {fcViewHistoryMenu, "View History", true},
                               {fcEditThresholds, "Edit Thresholds", false}};
    for (const TFaceGlyph& glyph : glyphs) {
        QImage face(FaceHalf * 2, height, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::transparent);
        const int w = metrics.horizontalAdvance(glyph.Caption);
        // Captions are centred on x 37 of the left half, and menu captions move 4 pixels left to
        // make room for the arrow. Example: a caption 60 wide starts at x 7, or at 3 with a menu,
        // and its arrow starts at x 67 on rows 5 to 7.
        const int x = FaceCaptionCentre - w / 2;
        {
            QPainter painter(&face);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // The baseline sits one pixel above the ascent.
            painter.drawText(glyph.Menu ? x - 4 : x, -1 + metrics.ascent(), glyph.Caption);
            if (!glyph.Menu) {
                painter.setPen(QColorFromTColor(DisabledGlyphColor));
                painter.drawText(x + FaceHalf, -1 + metrics.ascent(), glyph.Caption);
            }
        }
        // The arrow is set pixel by pixel after the painter's block has ended, so no painter is
        // active on the image then.
        if (glyph.Menu)
            DrawMenuArrow(face, FaceCaptionCentre + w / 2, 5);
        faces_[glyph.Face] = face;
    }
}

void TfrmBalloon::ShowComponentBalloon(const TBalloonComponent& component, const std::string& title,
                                       const std::string& htmlText, bool large) {
    // Without a holder or a frame nothing changes, not even a balloon already shown.
    if (component.Holder == nullptr || component.Frame == nullptr)
        return;
    try {
        // Hidden first so content, size and position are all set before it shows again; an empty
        // description becomes a single space.
        hide();
        lblTitle_->setText(QString::fromStdString(title));
        htmDescription_->setHtml(QString::fromStdString(htmlText.empty() ? std::string(" ") : htmlText));
        const QWidget* frame = component.Frame;
        // The anchor is the frame's centre in global coordinates.
        anchor_ = frame->mapToGlobal(QPoint(frame->width() / 2, frame->height() / 2));
        component_ = component;
        large_ = large;
        // ShowPageLink must run before BalloonLayout because it decides linked_, and the form is
        // resized before placing because PlaceBalloon reads size().
        ShowPageLink();
        const TBalloonLayout layout = BalloonLayout(large, linked_);
        resize(BalloonFormWidth, layout.FormHeight);
        const TBalloonPosition position = PlaceBalloon(anchor_, size(), WorkAreaAt(anchor_));
        // Stored before ShapeBalloonWindow, which reads it; the back panel's top follows whether
        // the pointer is above or below.
        BalloonPlacement = position.Placement;
        move(position.TopLeft);
        pbBalloonBack_->move(BalloonBackLeft, position.BackTop);
        // FormShow reads the component_ set above; the mask is applied only after show().
        FormShow();
        show();
        ShapeBalloonWindow();
        raise();
        activateWindow();
    } catch (...) {
        // The balloon simply stays as far as it got.
    }
}

bool TfrmBalloon::BalloonOutsideWorkArea() const {
    // Qualified to reach the free function that the member's own name hides; it measures the frame
    // geometry against the work area at the anchor.
    return zt::BalloonOutsideWorkArea(frameGeometry(), WorkAreaAt(anchor_));
}

void TfrmBalloon::ShapeBalloonWindow() { setMask(BalloonRegion(BalloonPlacement, width(), height())); }

void TfrmBalloon::ForgetComponent(const IHolderPort* holder) {
    // Only the holder the balloon was opened for closes it; clearing component_ makes later clicks
    // find no holder.
    if (holder == nullptr || component_.Holder != holder)
        return;
    CloseBalloon();
    component_ = {};
}

// A link whose page no longer exists is not offered: the balloon opens without the link row.
void TfrmBalloon::ShowPageLink() {
    linked_ = false;
    // Without a LinkedPageCaption callback, or when it answers with nothing, the link row stays
    // hidden.
    if (!component_.LinkPageID.empty() && Actions.LinkedPageCaption) {
        if (const std::optional<std::string> caption = Actions.LinkedPageCaption(component_.LinkPageID)) {
            lblPageLink_->setText(QString::fromStdString(PageLinkHtml(component_.LinkPageID, *caption)));
            linked_ = true;
        }
    }
    lblPageLink_->setVisible(linked_);
}

void TfrmBalloon::ApplyLayout(const TBalloonLayout& layout) {
    pbBalloonBack_->resize(BalloonBackWidth, layout.BackHeight);
    htmDescription_->resize(htmDescription_->width(), layout.DescriptionHeight);
    for (QWidget* button : {static_cast<QWidget*>(sbAssistance_), static_cast<QWidget*>(sbViewHistory_),
                            static_cast<QWidget*>(sbEditThresholds_)})
        button->move(button->x(), layout.ButtonsTop);
    // A negative LinkTop leaves the link label where it is.
    if (layout.LinkTop >= 0)
        lblPageLink_->move(lblPageLink_->x(), layout.LinkTop);
}

void TfrmBalloon::FormShow() {
    // The plain faces are set first and menu faces replace them when the state calls for a menu,
    // so this order matters.
    sbAssistance_->SetBitmap(faces_[fcAssistance]);
    sbViewHistory_->SetBitmap(faces_[fcViewHistory]);
    sbEditThresholds_->SetBitmap(faces_[fcEditThresholds]);
    const TBalloonButtonState state = BalloonButtonStates(*component_.Holder);
    sbAssistance_->setEnabled(state.AssistanceEnabled);
    sbViewHistory_->setEnabled(state.Enabled);
    sbEditThresholds_->setEnabled(state.Enabled);
    if (state.AssistanceMenu)
        sbAssistance_->SetBitmap(faces_[fcAssistanceMenu]);
    if (state.HistoryMenu)
        sbViewHistory_->SetBitmap(faces_[fcViewHistoryMenu]);
    ApplyLayout(BalloonLayout(large_, linked_));
}

// ---- Buttons and links ---------------------------------------------------------------------------

bool TfrmBalloon::UnderComponentLock(const std::function<void()>& read) {
    IHolderPort* holder = component_.Holder;
    if (holder == nullptr)
        return false;
    // Polls TryEnter instead of blocking. Between tries it runs pending non-input events for up to
    // 20 ms and sleeps 5 ms. It gives up with false when the balloon has moved to another holder
    // or forgotten this one meanwhile. Once entered, the guard adopts the lock and releases it
    // after read returns.
    while (!holder->GetLock().TryEnter()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        if (component_.Holder != holder)
            return false;
        QThread::msleep(5);
    }
    std::lock_guard guard(holder->GetLock(), std::adopt_lock);
    read();
    return true;
}

QPoint TfrmBalloon::ButtonBottomLeft(const QWidget* button) const {
    // Menus open under the button's bottom-left corner, in global coordinates.
    return button->mapToGlobal(QPoint(0, button->height()));
}

void TfrmBalloon::CloseBalloon() { hide(); }

void TfrmBalloon::Warn(const std::string& text) { Notifier().ShowBox(TBoxKind::Warning, text); }

void TfrmBalloon::StartHistory(TMetric* metric) {
    if (metric != nullptr && Actions.StartHistoryView)
        Actions.StartHistoryView(metric);
}

void TfrmBalloon::AssistanceClick() {
    IHolderPort* holder = component_.Holder;
    const TMetrics* metrics = holder != nullptr ? holder->GetMetrics() : nullptr;
    // With no metrics the click only closes the balloon.
    if (metrics == nullptr || metrics->Count() == 0) {
        CloseBalloon();
        return;
    }
    const auto showAssistance = [this](TMetric* metric) {
        if (Actions.ShowAssistance)
            Actions.ShowAssistance(metric);
    };
    // One metric opens its assistance directly; several give a menu whose entries are disabled for
    // metrics without assistance.
    if (metrics->Count() < 2) {
        CloseBalloon();
        showAssistance(metrics->Get(0));
        return;
    }
    popAssistance_->clear();
    for (int i = 0; i < metrics->Count(); ++i) {
        TMetric* metric = metrics->Get(i);
        QAction* item = popAssistance_->addAction(MenuCaption(metric->DisplayName));
        item->setData(i);
        item->setEnabled(metric->HasAssistance);
        connect(item, &QAction::triggered, this, [this, metric, showAssistance] {
            CloseBalloon();
            showAssistance(metric);
        });
    }
    popAssistance_->popup(ButtonBottomLeft(sbAssistance_));
}

void TfrmBalloon::ViewHistoryClick() {
    IHolderPort* holder = component_.Holder;
    const TMetrics* metrics = holder != nullptr ? holder->GetMetrics() : nullptr;
    // QMenu::clear deletes the actions the menu owns, and with them the connections made for the
    // last menu.
    popViewHistory_->clear();
    if (metrics == nullptr || metrics->Count() == 0) {
        CloseBalloon();
        return;
    }
    if (metrics->Count() >= 2) {
        for (int i = 0; i < metrics->Count(); ++i) {
            const std::string caption = metrics->Get(i)->DisplayName;
            QAction* item = popViewHistory_->addAction(MenuCaption(caption));
            item->setData(i);
            connect(item, &QAction::triggered, this, [this, i, caption] { ViewHistoryItemClick(i, caption); });
        }
        // False tells ViewHistoryItemClick that the entry's index is a metric index.
        instanceMenu_ = false;
        popViewHistory_->popup(ButtonBottomLeft(sbViewHistory_));
        return;
    }
    TMetric* metric = metrics->Get(0);
    // A single ordinary metric starts its history at once; a single all-instances metric gives a
    // menu of its instances instead.
    if (!IsAllInstances(*metric)) {
        CloseBalloon();
        StartHistory(metric);
        return;
    }
    std::vector<std::string> labels;
    // Labels are built under the holder's lock as prefix, instance and suffix; if the wait is
    // abandoned, no menu shows.
    if (!UnderComponentLock([&] {
            if (metric->Instances)
                for (int i = 0; i < metric->Instances->Count(); ++i)
                    labels.push_back(holder->GetInstancePrefix() + metric->Instances->Get(i)->Instance +
                                     holder->GetInstanceSuffix());
        }))
        return;
    for (size_t i = 0; i < labels.size(); ++i) {
        QAction* item = popViewHistory_->addAction(MenuCaption(labels[i]));
        item->setData(int(i));
        const std::string label = labels[i];
        connect(item, &QAction::triggered, this, [this, i, label] { ViewHistoryItemClick(int(i), label); });
    }
    // Set even when there are no labels; the warning then takes the menu's place.
    instanceMenu_ = true;
    if (labels.empty())
        Warn(BalloonNoInstancesWarning);
    else
        popViewHistory_->popup(ButtonBottomLeft(sbViewHistory_));
}

void TfrmBalloon::ViewHistoryItemClick(int tag, const std::string& caption) {
    CloseBalloon();
    // The metrics are read again because they may have changed since the menu was built.
    IHolderPort* holder = component_.Holder;
    TMetrics* metrics = holder != nullptr ? holder->GetMetrics() : nullptr;
    if (metrics == nullptr || metrics->Count() == 0)
        return;
    if (instanceMenu_) {
        // In an instance menu the label is looked up again under the lock among the first metric's
        // instances; no match gives the instance-gone warning.
        TMetric* parent = metrics->Get(0);
        TMetric* chosen = nullptr;
        if (!UnderComponentLock([&] {
                if (parent->Instances)
                    chosen = parent->Instances->FindByInstanceLabel(parent->Name, caption);
            }))
            return;
        if (chosen != nullptr)
            StartHistory(chosen);
        else
            Warn(BalloonInstanceGoneWarning);
        return;
    }
    // An index beyond the current metric count does nothing.
    if (tag < 0 || tag >= metrics->Count())
        return;
    TMetric* metric = metrics->Get(tag);
    if (!IsAllInstances(*metric)) {
        StartHistory(metric);
        return;
    }
    std::vector<std::string> instances;
    // The instance names are copied under the lock and the user chooses with the lock released.
    // The name is then looked up again under the lock because the list may have changed; the first
    // instance with that name wins.
    if (!UnderComponentLock([&] {
            if (metric->Instances)
                for (int i = 0; i < metric->Instances->Count(); ++i)
                    instances.push_back(metric->Instances->Get(i)->Instance);
        }))
        return;
    if (instances.empty()) {
        Warn(BalloonMetricNoInstancesWarning);
        return;
    }
    if (!Actions.ChooseHistoryInstance)
        return;
    const std::optional<std::string> selected = Actions.ChooseHistoryInstance(instances);
    if (!selected)
        return;
    TMetric* chosen = nullptr;
    if (!UnderComponentLock([&] {
            if (metric->Instances)
                for (int i = 0; i < metric->Instances->Count() && chosen == nullptr; ++i)
                    if (metric->Instances->Get(i)->Instance == *selected)
                        chosen = metric->Instances->Get(i);
        }))
        return;
    if (chosen != nullptr)
        StartHistory(chosen);
    else
        Warn(BalloonInstanceGoneWarning);
}

void TfrmBalloon::EditThresholdsClick() {
    CloseBalloon();
    if (component_.Holder != nullptr && Actions.EditThresholds)
        Actions.EditThresholds(component_.Holder);
}

void TfrmBalloon::PageLinkClick(const QString& href) {
    CloseBalloon();
    // href is the page id that PageLinkHtml put into the link.
    if (component_.Holder != nullptr && Actions.OpenLinkedPage)
        Actions.OpenLinkedPage(component_.Holder, href.toStdString());
}

// ---- Closing -------------------------------------------------------------------------------------

void TfrmBalloon::mousePressEvent(QMouseEvent* event) {
    CloseBalloon();
    QWidget::mousePressEvent(event);
}

void TfrmBalloon::changeEvent(QEvent* event) {
    // Losing activation while shown closes the balloon, so clicking elsewhere dismisses it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        CloseBalloon();
    QWidget::changeEvent(event);
}

bool TfrmBalloon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == htmDescription_->viewport() || watched == lblPageLink_))
        CloseBalloon();
    // The event still goes on; the filter only closes the balloon.
    return QWidget::eventFilter(watched, event);
}

// The whole form is filled cream; the mask limits what shows to the balloon's shape.
void TfrmBalloon::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColorFromTColor(clCream)); }

void ShowComponentBalloon(const TBalloonComponent& component, const std::string& title,
                          const std::string& htmlText, bool large) {
    // Does nothing until the form exists.
    if (frmBalloon != nullptr)
        frmBalloon->ShowComponentBalloon(component, title, htmlText, large);
}

} // namespace zt
