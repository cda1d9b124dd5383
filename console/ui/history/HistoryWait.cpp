/*
 * Lays out the "Please Wait" window: a centred message over a two-colour percentage bar, at a
 * fixed client size and centred on the screen. Both setters repaint at once because the caller
 * keeps the GUI thread busy between them.
 */
#include "console/ui/history/HistoryWait.h"

#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/widgets/ALProgressBar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zt {

TfrmReadingHistory::TfrmReadingHistory(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Please Wait");
    // Single border without any border icons, above the other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);

    lblMsg = new QLabel(this);
    lblMsg->setAlignment(Qt::AlignCenter);
    pbReadingProgress = new TALProgressBar(this);
    pbReadingProgress->SetBarColorStyle(TALProgressBar::bcsTwoColors);
    pbReadingProgress->SetBarColor1(clRed);
    pbReadingProgress->SetBarColor2(clLime);
    pbReadingProgress->SetPercentage(true);
    pbReadingProgress->SetPosTextSuffix("%");
    pbReadingProgress->SetShowPosText(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addWidget(pbReadingProgress);
    FixClientSize(this, 249, 65);
    CenterOnScreen(this);
}

void TfrmReadingHistory::ShowMessage(const QString& text) {
    lblMsg->setText(text);
    // repaint() draws now; update() would only schedule a paint for an event loop that is not
    // running while the history is read.
    lblMsg->repaint();
}

void TfrmReadingHistory::SetProgress(int position) {
    pbReadingProgress->SetPosition(position);
    pbReadingProgress->repaint();
}

} // namespace zt
