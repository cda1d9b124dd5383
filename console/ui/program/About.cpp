/*
 * Builds the About box: a drawn banner, an HTML panel with the version, web site, support address
 * and license link, and Packages and OK buttons. FormShow rebuilds the panel's text with AboutHtml
 * on each showing, then sizes the panel and the form to fit it. Link clicks come back through
 * htmMiscHotSpotClick. The license target loads License.txt from the program folder into a
 * separate plain-text window, created on first use and reused afterwards. Any other target is
 * opened through the launcher.
 */
#include "console/ui/program/About.h"

#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/ILauncherPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace zt {

namespace {

// The href that marks the license link. AboutHtml writes it and htmMiscHotSpotClick compares
// against it, so it must never equal a real link target.
const char kLicenseTarget[] = "LoadLicense";
const char kLicenseFile[] = "License.txt";

// Every value placed in the HTML goes through this, in href attributes as well as in text.
QString Escaped(const std::string& text) { return QString::fromStdString(HtmlEscapeAll(text)); }

// Drawn at 329 by 57, the size imgBanner is fixed to. It is a left-to-right gradient from dark
// blue to black, with bold white text 12 pixels in from the left and centred vertically.
QPixmap Banner() {
    QPixmap banner(329, 57);
    QPainter painter(&banner);
    QLinearGradient gradient(0, 0, banner.width(), 0);
    gradient.setColorAt(0, QColor(0, 40, 90));
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(banner.rect(), gradient);
    QFont font("Tahoma", 20, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(banner.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     "Zentharion");
    return banner;
}

// A transparent button on the black form: white caption, grey edge, lit under the mouse.
// Without a background of its own the style would fill it with the palette's light button
// grey, and white on that reads as a disabled button.
QPushButton* Flat(QPushButton* button) {
    button->setFlat(true);
    button->setStyleSheet("QPushButton { color: white; background: transparent; border: 1px solid gray;"
                          " padding: 3px 12px; }"
                          "QPushButton:hover { border-color: white; }"
                          "QPushButton:pressed { background: #303030; }"
                          "QPushButton:disabled { color: gray; }");
    return button;
}

} // namespace

// Empty values are left out rather than written as empty links. For example, with both webSite and
// email empty, the result is the version line, a blank line and the license link.
std::string AboutHtml(const std::string& version, const std::string& webSite,
                      const std::string& email) {
    QString html = "<div align=\"center\">Version " + Escaped(version) + "<br>";
    if (!webSite.empty())
        html += "<a href=\"" + Escaped(webSite) + "\">" + Escaped(webSite) + "</a><br>";
    if (!email.empty())
        html += "<a href=\"mailto:" + Escaped(email) + "\">" + Escaped(email) + "</a><br>";
    html += QString("<br> <a href=\"") + kLicenseTarget + "\">license agreement</a>.</div>";
    return html.toStdString();
}

TfrmAbout::TfrmAbout(std::function<void()> showPackages, QWidget* parent)
    : TFormDialog(parent), showPackages_(std::move(showPackages)) {
    setWindowTitle("About");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 337, 233);
}

void TfrmAbout::BuildControls() {
    // The form's black comes from its own style sheet: shown from the main window, the form
    // takes the window's style sheet, under which a palette's background gave way to grey.
    setObjectName("frmAbout");
    setStyleSheet("QDialog#frmAbout { background: black; }");
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    imgBanner = new QLabel(this);
    imgBanner->setPixmap(Banner());
    imgBanner->setFixedSize(329, 57);

    htmMisc = new THtmlPanel(this);
    htmMisc->setFrameShape(QFrame::NoFrame);
    // No scroll bars: FormShow makes the panel as tall as its text instead.
    htmMisc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    htmMisc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    htmMisc->setFont(QFont("Tahoma", 8));
    htmMisc->setStyleSheet("QTextBrowser { background: black; color: white; }");
    // A default style sheet applies to HTML set afterwards, so this must come before FormShow's
    // setHtml.
    htmMisc->document()->setDefaultStyleSheet("a { color: aqua; text-decoration: none; }");
    // Link clicks arrive as the href text; htmMiscHotSpotClick tells the license target apart from
    // the others.
    htmMisc->OnLinkClicked = [this](const std::string& target) { htmMiscHotSpotClick(target); };

    auto* buttons = new TButtonRow(this);
    JvTransparentButton1 = Flat(buttons->AddAtStart("Packages..."));
    JvTransparentButton2 = Flat(buttons->AddDefault("OK"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    layout->addWidget(imgBanner, 0, Qt::AlignHCenter);
    layout->addWidget(htmMisc, 1);
    layout->addWidget(buttons);

    // With no callback, Packages does nothing. The About box stays open either way.
    connect(JvTransparentButton1, &QPushButton::clicked, this, [this] {
        if (showPackages_)
            showPackages_();
    });
    connect(JvTransparentButton2, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::FormShow() {
    htmMisc->setHtml(
        QString::fromStdString(AboutHtml(ProductVersion, WebSite, GetSettings().SupportEmail)));
    // The text panel as high as its text: a fixed form height left an empty band under it.
    QTextDocument* document = htmMisc->document();
    // The document is laid out at the viewport's width first so that its height includes the
    // wrapping; ceil keeps a fractional last line from being cut off.
    document->setTextWidth(htmMisc->viewport()->width());
    htmMisc->setFixedHeight(int(std::ceil(document->size().height())) + 2 * htmMisc->frameWidth());
    // Width stays; the height follows the layout once the panel's new fixed height is in place.
    setFixedSize(width(), layout()->sizeHint().height());
    // Centred after resizing so that the new height is taken into account.
    CenterOnScreen(this);
}

void TfrmAbout::htmMiscHotSpotClick(const std::string& target) {
    // Any other href, web or mailto, goes to the launcher, and a failure shows the launcher's
    // error text.
    if (target != kLicenseTarget) {
        std::string error;
        if (!Launcher().OpenLink(target, &error))
            Notifier().ShowBox(TBoxKind::Warning, error);
        return;
    }
    std::string text;
    // The file is read from the program folder on every click. Any failure to read it shows the
    // same error.
    if (!LoadTextFromFile(AppFolder() + kLicenseFile, text, nullptr)) {
        Notifier().ShowBox(TBoxKind::Error, "License file could not be found.");
        return;
    }
    ShowLicense(QString::fromStdString(text));
}

// The license is plain text: shown as such, never interpreted.
void TfrmAbout::ShowLicense(const QString& text) {
    // The window is created once, owned by the About form, and reused afterwards.
    if (!frmLicense) {
        frmLicense = new QDialog(this);
        frmLicense->setWindowTitle("License Agreement");
        memLicense = new QPlainTextEdit(frmLicense);
        memLicense->setReadOnly(true);
        auto* buttons = new TButtonRow(frmLicense);
        QPushButton* close = buttons->AddDefault("Close", "btnClose");
        auto* layout = new QVBoxLayout(frmLicense);
        layout->addWidget(memLicense, 1);
        layout->addWidget(buttons);
        connect(close, &QPushButton::clicked, frmLicense, &QDialog::accept);
        frmLicense->resize(560, 480);
    }
    QString lines = text;
    // CR LF pairs become a single LF before the text is set.
    lines.replace("\r\n", "\n");
    memLicense->setPlainText(lines);
    // Shown modeless, so the About box stays usable; raise brings an already open license window
    // to the front on a second click.
    frmLicense->show();
    frmLicense->raise();
}

} // namespace zt
