#pragma once
// The pictures of the main window: the 16 x 16 glyphs of its actions and of the alarms view's
// commands (each with a disabled twin), the stopped and started pictures, the logo and the
// priority captions. They are drawn here at start-up, so no picture file has to travel with
// the program; purple-keyed transparency is not needed, every picture has an alpha channel.
//
// GUI thread only.
#include <QImage>
#include <vector>

namespace zt {

// The main window's glyphs, in image-list order.
enum TGlyph : int {
    glNewConnection, glNewCustomSet, glConnections, glDisconnect, glOpen, glCloseSet, glSave,
    glSaveAs, glExit, glDesignMode, glCut, glCopy, glPaste, glDelete, glSelectAll, glNewPage,
    glDeletePage, glRenamePage, glMoveUp, glMoveDown, glPageOptions, glRefreshPage,
    glAlarmReport, glGeneralErrorLog, glDataErrorLog, glChart, glTable, glText, glList,
    glContainer, glGauge, glSpeedometer, glSpinner, glBouncer, glLabel, glPanel, glSelectNone,
    glVisualProperties, glMetricProperties, glBalloonText, glGeneralOptions,
    glInterfaceOptions, glRefreshIntervals, glInstallPackage, glManagePackages,
    glDatasources, glHelp, glReshowHelp, glCheckForUpdates, glWebSite, glFaq, glFeedback,
    glAbout, glSnapToGrid, glStopped, glStarted,
};
inline constexpr int MainGlyphCount = 56;
static_assert(glStarted + 1 == MainGlyphCount);
inline constexpr int AlarmGlyphCount = 11;

// Glyph n of the main window's actions (0 to MainGlyphCount - 1).
QImage MainGlyph(int index);
// Glyph n of the alarms view's commands (0 to AlarmGlyphCount - 1).
QImage AlarmGlyph(int index);
// The greyed twin of a glyph for disabled commands.
QImage DisabledGlyph(const QImage& glyph);

// The strips of the image lists: normal and disabled, one entry per glyph.
struct TImageLists {
    std::vector<QImage> Main, MainDisabled;
    std::vector<QImage> Alarms, AlarmsDisabled;
};
void BuildImageLists(TImageLists& lists);

// 65 x 52 pictures of the top-right corner: nothing monitored, and monitoring.
QImage StoppedPicture();
QImage StartedPicture();
// The connection screen's logo.
QImage LogoPicture();
// The 5-pixel strip under an alarm counter in its priority colour (1 low, 2 medium, 3 high).
QImage PriorityCaption(int priority, int width);

} // namespace zt
