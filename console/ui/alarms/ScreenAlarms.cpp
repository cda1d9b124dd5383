/*
 * Builds and runs an alarms screen with two grids. The upper grid lists the configured alarms in
 * HTML cells. The lower grid shows the alarm log, newest entry first, and actions and context
 * menus run the alarm and log commands. Alarm and log data sit in shared lists reached through
 * Alarms() and AlarmLog(); reads and writes happen inside TAlarmListHold scopes, and message boxes
 * open outside those scopes. Alarm edits run a wizard callback on a copy, which is then written
 * back, redrawn and saved; a failed save is remembered in saveOwed_. New log entries arrive
 * through OnLogged, which only posts one event per burst; the handler then adds just the slots
 * past logSlotsShown_.
 */
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/ui/alarms/AlarmActions.h"

#include "console/core/LiveConnection.h"
#include "console/core/MetricCatalog.h"
#include "console/core/Misc.h"
#include "console/core/MetricFuncts.h"
#include "console/core/Metrics.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/widgets/ControlPaint.h"
#include "console/widgets/draw/Caption.h"
#include "console/widgets/draw/MonPaintBox.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace zt {

namespace {

// Text colour of a disabled alarm's row, and of its selected text (see SetAlarmSelectionColour).
constexpr TColor DisabledAlarmColor = 0xD6D6D6;
// Plain background given to header sections before the gradient in SetUpGrid's style sheet.
constexpr TColor HeaderColor = 0x993333;
constexpr TColor SplitterColor = 0xFF9999;
// Fixed row height set on both grids' vertical headers.
constexpr int GridRowHeight = 21;
constexpr int GridFontPixels = 11;
// Initial height of the log part in the splitter; the alarms part gets the rest.
constexpr int LogPartHeight = 209;
constexpr int CaptionHeight = 18;

// Indexed by column number, so its order and length must match AlarmColumnCount and the col*
// column constants used by FillAlarmRow.
const char* const AlarmColumnTitles[] = {"Alarm Type", "Connection(s)", "Metric", "Condition",
                                         "Time", "Priority", "Action(s)", "Status"};
// "Status", the last, is the least it takes: it stretches over what the others leave.
const int AlarmColumnWidths[] = {140, 170, 220, 170, 170, 60, 80, 120};
// The last title is the hidden column that holds each row's log slot index, which SelectedLogIndex
// reads back.
const char* const LogColumnTitles[] = {"Date & Time", "Priority", "Connection",
                                       "Alarm Description", "Index"};
const int LogColumnWidths[] = {150, 60, 140, 510, 60};

// Joins with ", " between items and none at either end: {"a","b","c"} gives "a, b, c", and an
// empty vector gives "".
std::string Joined(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

// An instance that is empty or equal to NotAvailableInstance is left out of the metric cell.
bool NoInstance(const std::string& instance) {
    return instance.empty() || instance == NotAvailableInstance;
}

// Low, Medium and High each show only their own priority; All, and any other value, shows every
// entry.
bool FilterShows(TLogFilter filter, TAlarmPriority priority) {
    switch (filter) {
    case TLogFilter::Low: return priority == TAlarmPriority::Low;
    case TLogFilter::Medium: return priority == TAlarmPriority::Medium;
    case TLogFilter::High: return priority == TAlarmPriority::High;
    default: return true;
    }
}

// Every placeholder begins with '<'. NoLogEntryShown and TLogTimeDelegate test for that character
// to tell a placeholder row from a real entry.
const char* NoEntriesText(TLogFilter filter) {
    switch (filter) {
    case TLogFilter::Low: return "<No low priority entries>";
    case TLogFilter::Medium: return "<No medium priority entries>";
    case TLogFilter::High: return "<No high priority entries>";
    default: return "<No entries>";
    }
}

// Stored in logTitle_, which the log caption's paint callback reads.
const char* LogTitleText(TLogFilter filter) {
    switch (filter) {
    case TLogFilter::Low: return "Alarms Log (Showing low priority alarms)";
    case TLogFilter::Medium: return "Alarms Log (Showing medium priority alarms)";
    case TLogFilter::High: return "Alarms Log (Showing high priority alarms)";
    default: return "Alarms Log";
    }
}

// Any kind other than the two connection kinds is named "Metric Value Alarm", including the
// from-widget kind that AddAlarmOfType maps to a metric alarm.
std::string KindName(TAlarmType kind) {
    switch (kind) {
    case atLostConnection: return "Lost Connection Alarm";
    case atRestoredConnection: return "Restored Connection Alarm";
    default: return "Metric Value Alarm";
    }
}

// Cell HTML: resources are only the grid's own images ("idx:N"); nothing is loaded from
// anywhere else.
class TCellDocument : public QTextDocument {
public:
    // Keeps a reference, not a copy, so the vector must outlive the document; the delegate passes
    // GridImages(), which lives as long as the view.
    explicit TCellDocument(const std::vector<QImage>& images) : images_(images) {}

protected:
    // Only image requests with the "idx" scheme are served; any other type or scheme returns an
    // empty QVariant, so nothing is fetched.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource || name.scheme() != "idx")
            return {};
        bool ok = false;
        // "idx:3" has path "3" and gives index 3. A non-number or an index outside the vector
        // falls through to a 16x16 transparent image, so the layout still keeps room for it.
        const int index = name.path().toInt(&ok);
        if (ok && index >= 0 && index < static_cast<int>(images_.size()))
            return images_[static_cast<size_t>(index)];
        QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }

private:
    const std::vector<QImage>& images_;
};

// Selected cells use the palette's highlighted-text colour. Other cells use the item's foreground
// set by SetCell, or white when the item has none.
QColor CellTextColor(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    return foreground.isValid() ? foreground.value<QBrush>().color() : QColor(Qt::white);
}

// Paints the cell background itself, because both delegates draw the content without the base
// class's background.
void FillCell(QPainter* painter, const QStyleOptionViewItem& option) {
    painter->fillRect(option.rect, option.state & QStyle::State_Selected
                                       ? option.palette.highlight()
                                       : option.palette.base());
}

// The grids' colours. A style sheet replaces the palette Qt would otherwise draw the cells
// with, so every colour lives here: a palette set beside it would leave white cells.
QString GridStyleSheet(const QColor& selectedText) {
    // %1 is the shared selection background and %2 the selected-text colour.
    // SetAlarmSelectionColour swaps the whole sheet to change %2.
    return QString("QTableView { gridline-color: gray; background-color: black; color: white;"
                   " selection-background-color: %1; selection-color: %2; }")
        .arg(QColorFromTColor(SelectionColor).name(), selectedText.name());
}

// The alarms grid renders its cells' small HTML subset (font colours, images).
class THtmlCellDelegate : public QStyledItemDelegate {
public:
    // Holds the view by reference so each paint can fetch the cached grid images.
    THtmlCellDelegate(const TfrmScreenAlarms& view, QObject* parent)
        : QStyledItemDelegate(parent), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A fresh document is built on every paint from the cell's HTML; the painter is saved and
        // restored around the translate and clip.
        painter->save();
        FillCell(painter, option);
        TCellDocument document(view_.GridImages());
        document.setDefaultFont(option.font);
        document.setDocumentMargin(2);
        document.setHtml(index.data().toString());
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws unstyled text in the PaintContext's Text colour, so the cell's colour
        // is passed there; explicit <font color> tags still override it.
        context.palette.setColor(QPalette::Text, CellTextColor(option, index));
        // The document draws from (0,0), so the painter moves to the cell's corner and clips to
        // the cell size, so text that overflows stays inside the cell.
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

private:
    const TfrmScreenAlarms& view_;
};

// The log's "Date & Time" cells hold the day number; they show it as date and time.
class TLogTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Placeholders ("<No entries>" and the like) and text that does not parse as a day number
        // fall back to the default painting, so they show as stored.
        TDateTime time = 0;
        const QString text = index.data().toString();
        if (text.startsWith('<') || !DayNumberFromText(text.toStdString(), time)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        FillCell(painter, option);
        painter->setFont(option.font);
        painter->setPen(CellTextColor(option, index));
        // A 2-pixel inset on the left and top matches the margin the HTML delegate gives its
        // documents.
        const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop,
                          QString::fromStdString(DateTimeDisplayText(time)));
        painter->restore();
    }
};

// Makes a new item on every call, replacing the one in the cell (the grid owns it). The colour
// defaults to white, which matches the style sheet's text colour.
QTableWidgetItem* SetCell(QTableWidget* grid, int row, int column, const std::string& text,
                          const QColor& colour = Qt::white) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setForeground(colour);
    grid->setItem(row, column, item);
    return item;
}

// Puts an empty item in every column, so no text from an earlier fill stays in the placeholder
// row.
void ClearRow(QTableWidget* grid, int row) {
    for (int column = 0; column < grid->columnCount(); ++column)
        SetCell(grid, row, column, {});
}

// A cell with no item reads as "", which SelectedLogIndex turns into -1 through the failed stoi.
std::string CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

} // namespace

// ---- Creation ------------------------------------------------------------------------------

TfrmScreenAlarms::TfrmScreenAlarms(QWidget* parent, const std::string& alarmsFile)
    : QWidget(parent), engine_(std::make_unique<TAlarmEngine>()),
      alarmsFile_(alarmsFile.empty() ? TAlarms::DefaultFileName() : alarmsFile) {
    // Menus connect to both the actions and the grids, so CreateMenus must come after
    // CreateActions and CreateControls.
    CreateActions();
    CreateControls();
    CreateMenus();
    // Forwards counter changes to the engine's callback, if one is set at the time of the call.
    OnCountersChanged = [this] {
        if (engine_->OnTotalsChanged)
            engine_->OnTotalsChanged();
    };
    {
        TAlarmListHold hold;
        // The callback is set under the hold. It only posts an event, so the grid work runs on
        // this widget's thread. exchange(true) lets only the first entry of a burst post; the
        // later ones wait until the flag is cleared again.
        AlarmLog().OnLogged = [this](TAlarmPriority priority) {
            if (tabShown_ && FilterShows(filter_.load(), priority) && !logEventPosted_.exchange(true))
                QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AlarmLoggedEvent)));
        };
    }
    // Load first, then build the log and alarm grids from what is now in the lists, then set the
    // action states from the counts.
    LoadAlarms(alarmsFile_);
    RebuildAlarmLog();
    FillAlarmsGrid(-1);
    UpdateActions();
}

TfrmScreenAlarms::~TfrmScreenAlarms() {
    {
        TAlarmListHold hold;
        // Cleared under the hold before the engine goes, so the log stops posting to this widget
        // once teardown starts.
        AlarmLog().OnLogged = nullptr;
    }
    engine_.reset();
}

void TfrmScreenAlarms::LoadAlarms(const std::string& fileName) {
    std::string error;
    // The error text is kept and shown after the try block, so the box does not open while the
    // hold is taken.
    try {
        TAlarmListHold hold;
        Alarms().Load(fileName);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty())
        Notifier().ShowBox(TBoxKind::Error, error);
}

void TfrmScreenAlarms::CreateActions() {
    // Each action keeps its image number in the "imageIndex" property for SetImages; -1 means no
    // image. An empty hint makes the tooltip fall back to the caption.
    auto make = [this](const char* caption, const char* hint, int image) {
        auto* action = new QAction(caption, this);
        action->setStatusTip(hint);
        action->setToolTip(*hint ? hint : caption);
        action->setProperty("imageIndex", image);
        return action;
    };
    actAddMetricValueAlarm = make("Add Metric Value Alarm", "Add a metric value alarm", 0);
    actAddLostConnectionAlarm = make("Add Lost Connection Alarm", "Add a lost connection alarm", 0);
    actAddRestoredConnectionAlarm =
        make("Add Restored Connection Alarm", "Add a restored connection alarm", 0);
    actEditAlarm = make("Edit Alarm", "Edit selected alarm", 2);
    actDeleteAlarm = make("Delete Alarm", "Delete selected alarm", 1);
    actAlarmEnabled = make("Alarm Enabled", "", -1);
    actAlarmEnabled->setCheckable(true);
    actViewPriorityAll = make("View All Alarms", "View all alarms in alarm log", 6);
    actViewPriorityLow = make("View Low Priority Alarms", "View only low priority alarms in alarm log", 3);
    actViewPriorityMed =
        make("View Medium Priority Alarms", "View only medium priority alarms in alarm log", 4);
    actViewPriorityHigh =
        make("View High Priority Alarms", "View only high priority alarms in alarm log", 5);
    actViewHistory = make("View History...", "View history from alarm log entry", 7);
    actDeleteEntry = make("Delete Entry", "Delete alarm log entry", 8);
    actDeleteAllEntries = make("Delete All Entries", "Delete all alarm log entries", 9);
    actAlarmsReport = make("Alarms Report...", "", 10);

    // A QActionGroup is exclusive by default, so checking one filter unchecks the other three.
    agViewPriority = new QActionGroup(this);
    const std::pair<QAction*, TLogFilter> filters[] = {{actViewPriorityAll, TLogFilter::All},
                                                       {actViewPriorityLow, TLogFilter::Low},
                                                       {actViewPriorityMed, TLogFilter::Medium},
                                                       {actViewPriorityHigh, TLogFilter::High}};
    for (const auto& [action, filter] : filters) {
        action->setCheckable(true);
        agViewPriority->addAction(action);
        // filter = filter copies the value, because a structured binding cannot be captured by
        // name in C++17.
        connect(action, &QAction::triggered, this, [this, filter = filter] { SetLogFilter(filter); });
    }
    actViewPriorityAll->setChecked(true);

    connect(actAddMetricValueAlarm, &QAction::triggered, this, [this] { AddAlarmOfType(atMetricValue); });
    connect(actAddLostConnectionAlarm, &QAction::triggered, this,
            [this] { AddAlarmOfType(atLostConnection); });
    connect(actAddRestoredConnectionAlarm, &QAction::triggered, this,
            [this] { AddAlarmOfType(atRestoredConnection); });
    connect(actEditAlarm, &QAction::triggered, this, &TfrmScreenAlarms::EditAlarm);
    connect(actDeleteAlarm, &QAction::triggered, this, &TfrmScreenAlarms::DeleteAlarm);
    connect(actAlarmEnabled, &QAction::triggered, this, &TfrmScreenAlarms::ToggleAlarmEnabled);
    connect(actViewHistory, &QAction::triggered, this, &TfrmScreenAlarms::ViewHistoryOfEntry);
    connect(actDeleteEntry, &QAction::triggered, this, &TfrmScreenAlarms::DeleteEntry);
    connect(actDeleteAllEntries, &QAction::triggered, this, &TfrmScreenAlarms::DeleteAllEntries);
    // The report runs only when the ShowAlarmsReport callback has been set; otherwise the action
    // does nothing.
    connect(actAlarmsReport, &QAction::triggered, this, [this] {
        if (ShowAlarmsReport)
            ShowAlarmsReport();
    });
}

// A menu item with its own caption that runs a command and follows its state.
static QAction* AddMenuItem(QMenu* menu, QAction* command, const QString& caption) {
    // The item has its own caption (with "...") but triggers the command and copies its enabled
    // state, first now and then on each changed signal.
    auto* item = menu->addAction(caption);
    item->setEnabled(command->isEnabled());
    QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
    QObject::connect(command, &QAction::changed, item,
                     [item, command] { item->setEnabled(command->isEnabled()); });
    return item;
}

void TfrmScreenAlarms::CreateMenus() {
    pmAlarms = new QMenu(this);
    AddMenuItem(pmAlarms, actAddMetricValueAlarm, "Add Metric Value Alarm...");
    AddMenuItem(pmAlarms, actAddLostConnectionAlarm, "Add Lost Connection Alarm...");
    AddMenuItem(pmAlarms, actAddRestoredConnectionAlarm, "Add Restored Connection Alarm...");
    pmAlarms->addSeparator();
    // Edit is the menu's default item, shown in bold; the double-click on a grid row reaches
    // EditAlarm separately.
    pmAlarms->setDefaultAction(AddMenuItem(pmAlarms, actEditAlarm, "Edit Alarm..."));
    pmAlarms->addAction(actDeleteAlarm);
    pmAlarms->addSeparator();
    pmAlarms->addAction(actAlarmEnabled);
    // The "Alarm Enabled" check is refreshed from the selected alarm just before the menu opens,
    // not kept in step all the time.
    connect(pmAlarms, &QMenu::aboutToShow, this, &TfrmScreenAlarms::UpdateEnabledCheck);

    pmAlarmLog = new QMenu(this);
    mnuViewPriority = pmAlarmLog->addMenu("View Priority");
    mnuViewPriority->addActions(
        {actViewPriorityAll, actViewPriorityLow, actViewPriorityMed, actViewPriorityHigh});
    pmAlarmLog->addAction(actViewHistory);
    pmAlarmLog->addAction(actAlarmsReport);
    pmAlarmLog->addSeparator();
    pmAlarmLog->addAction(actDeleteEntry);
    pmAlarmLog->addAction(actDeleteAllEntries);

    asgAlarmsSettings->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(asgAlarmsSettings, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports the request position in viewport coordinates, so the point is
        // mapped from the viewport to the screen.
        pmAlarms->popup(asgAlarmsSettings->viewport()->mapToGlobal(at));
    });
    asgAlarmLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(asgAlarmLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmAlarmLog->popup(asgAlarmLog->viewport()->mapToGlobal(at));
    });
}

// Gives both grids the same look and behaviour: fixed 21-pixel rows, no row numbers, single
// whole-row selection and no editing.
void TfrmScreenAlarms::SetUpGrid(QTableWidget* grid) {
    QFont font("Tahoma");
    font.setPixelSize(GridFontPixels);
    grid->setFont(font);
    grid->setGridStyle(Qt::SolidLine);
    // Starts with white selected text; SetAlarmSelectionColour later replaces this sheet on the
    // alarms grid.
    grid->setStyleSheet(GridStyleSheet(Qt::white));
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setHighlightSections(false);
    const QColor first = QColorFromTColor(CaptionFirstColor), last = QColorFromTColor(CaptionLastColor);
    // background-color comes before the gradient background, so the plain colour applies wherever
    // the gradient is not drawn.
    grid->horizontalHeader()->setStyleSheet(
        QString("QHeaderView::section { color: white; border: 0px; border-right: 1px solid gray;"
                " padding-left: 3px; background-color: %1;"
                " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3); }")
            .arg(QColorFromTColor(HeaderColor).name(), first.name(), last.name()));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    grid->setMouseTracking(true);
}

void TfrmScreenAlarms::CreateControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    panAlarmsBack = new QWidget(this);
    panAlarmsBack->setObjectName("panAlarmsBack");
    outer->addWidget(panAlarmsBack);
    auto* back = new QVBoxLayout(panAlarmsBack);
    back->setContentsMargins(0, 0, 0, 0);
    splAlarms = new QSplitter(Qt::Vertical, panAlarmsBack);
    splAlarms->setHandleWidth(3);
    splAlarms->setStyleSheet(
        QString("QSplitter::handle { background: %1; }").arg(QColorFromTColor(SplitterColor).name()));
    back->addWidget(splAlarms);

    TFont32 captionFont{font().family().toStdString(), 13, true, clYellow};
    // Builds one splitter part: a caption strip above a grid. The caption text is a function
    // called at each paint, so the log caption follows logTitle_ without being rebuilt.
    auto part = [&](TMonPaintBox*& caption, QTableWidget*& grid, std::function<std::string()> text) {
        auto* holder = new QWidget(splAlarms);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        caption = new TMonPaintBox(holder);
        caption->setFixedHeight(CaptionHeight);
        caption->OnPaintBuffer = [captionFont, text](TBitmap32& buffer) {
            PaintGradientCaption(buffer, text(), captionFont);
        };
        grid = new QTableWidget(holder);
        layout->addWidget(caption);
        layout->addWidget(grid);
        splAlarms->addWidget(holder);
        SetUpGrid(grid);
    };
    // Part 0 is the alarms grid and part 1 the log, which is what the stretch factors and setSizes
    // below index.
    part(pbAlarmsCaption, asgAlarmsSettings, [] { return std::string("Alarms Settings"); });
    part(pbLogCaption, asgAlarmLog, [this] { return logTitle_.toStdString(); });
    asgAlarmsSettings->setObjectName("asgAlarmsSettings");
    asgAlarmLog->setObjectName("asgAlarmLog");
    // Extra height goes to the alarms grid; the log keeps its height when the window resizes.
    splAlarms->setStretchFactor(0, 1);
    splAlarms->setStretchFactor(1, 0);
    splAlarms->setSizes({400, LogPartHeight});

    asgAlarmsSettings->setColumnCount(AlarmColumnCount);
    asgAlarmLog->setColumnCount(LogColumnCount);
    for (int column = 0; column < AlarmColumnCount; ++column) {
        asgAlarmsSettings->setHorizontalHeaderItem(column, new QTableWidgetItem(AlarmColumnTitles[column]));
        asgAlarmsSettings->setColumnWidth(column, AlarmColumnWidths[column]);
    }
    for (int column = 0; column < LogColumnCount; ++column) {
        asgAlarmLog->setHorizontalHeaderItem(column, new QTableWidgetItem(LogColumnTitles[column]));
        asgAlarmLog->setColumnWidth(column, LogColumnWidths[column]);
    }
    // The index column is hidden but still holds each row's log slot number.
    asgAlarmLog->setColumnHidden(colIndex, true);
    // The last visible column of each grid ("Status", "Alarm Description") takes the rest of
    // its width and gives it back when the grid narrows: a horizontal bar only shows when the
    // other columns do not fit.
    asgAlarmsSettings->horizontalHeader()->setStretchLastSection(true);
    asgAlarmLog->horizontalHeader()->setStretchLastSection(true);
    // The HTML delegate covers every alarms column; on the log only the date column gets a
    // delegate, and the other log cells are plain text.
    asgAlarmsSettings->setItemDelegate(new THtmlCellDelegate(*this, asgAlarmsSettings));
    asgAlarmLog->setItemDelegateForColumn(colDateTime, new TLogTimeDelegate(asgAlarmLog));

    // The selected text takes the selected alarm's enabled or disabled colour whenever the current
    // row changes.
    connect(asgAlarmsSettings, &QTableWidget::currentCellChanged, this,
            [this] { SetAlarmSelectionColour(SelectedAlarm()); });
    connect(asgAlarmsSettings, &QTableWidget::cellDoubleClicked, this, [this] {
        // The states are refreshed first, so a double-click on the "<No alarms>" row, with zero
        // alarms, leaves Edit disabled and does nothing.
        UpdateActions();
        if (actEditAlarm->isEnabled())
            EditAlarm();
    });
}

void TfrmScreenAlarms::SetImages(const std::vector<QImage>& images) {
    // findChildren also finds the actions menus made for AddMenuItem. Those have no "imageIndex"
    // property, which would read as 0, so the isValid check skips them.
    for (QAction* action : findChildren<QAction*>()) {
        const int index = action->property("imageIndex").toInt();
        if (action->property("imageIndex").isValid() && index >= 0 &&
            index < static_cast<int>(images.size()))
            action->setIcon(QIcon(QPixmap::fromImage(images[static_cast<size_t>(index)])));
    }
}

// Made at the grid's first paint, not at start-up: the style's pictures take a search of the
// icon themes each.
const std::vector<QImage>& TfrmScreenAlarms::GridImages() const {
    // The cache is filled once, the first time it is empty. The vector grows to the largest image
    // index seen: if the first index is 3, it grows to four, and slots 0 to 2 stay null images
    // until their kinds fill them.
    if (gridImages_.empty())
        for (TAlarmActionKind kind : {TAlarmActionKind::RunExe, TAlarmActionKind::SendEmail,
                                      TAlarmActionKind::PopupMessage}) {
            const size_t index = size_t(TAlarmActions::ImageIndex(kind, true));
            gridImages_.resize(std::max(gridImages_.size(), index + 1));
            gridImages_[index] = ActionIcon(kind).pixmap(16, 16).toImage();
        }
    return gridImages_;
}

// ---- Showing -------------------------------------------------------------------------------

void TfrmScreenAlarms::RefreshAlarmsView(bool showHint) {
    tabShown_ = true; // before the rebuild reads the log: what is logged after it is posted
    {
        // The log is rebuilt and the grid refilled in one hold, so both reflect the same state of
        // the lists.
        TAlarmListHold hold;
        RebuildAlarmLog();
        FillAlarmsGrid(-1);
    }
    UpdateActions();
    // The getting-started hint shows at most once per view, only when asked for and only while the
    // setting is on.
    if (!showHint || hintShown_ || !GetSettings().GettingStarted_Alarms)
        return;
    hintShown_ = true;
    if (ShowGettingStartedHint)
        ShowGettingStartedHint();
}

// With no AlarmsTabShown callback set, the tab counts as shown.
bool TfrmScreenAlarms::TabShown() const { return !AlarmsTabShown || AlarmsTabShown(); }

void TfrmScreenAlarms::UpdateActions() {
    const bool tab = TabShown();
    // Refreshes tabShown_, which the OnLogged callback reads to decide whether to post.
    tabShown_ = tab;
    int alarms = 0, slotCount = 0;
    {
        TAlarmListHold hold;
        alarms = Alarms().Count();
        slotCount = AlarmLog().Count();
    }
    // Adding and viewing need only the tab to be shown; the report is always enabled.
    for (QAction* action : {actAddMetricValueAlarm, actAddLostConnectionAlarm,
                            actAddRestoredConnectionAlarm, actViewPriorityAll, actViewPriorityLow,
                            actViewPriorityMed, actViewPriorityHigh, actViewHistory})
        action->setEnabled(tab);
    // Commands on one alarm need at least one alarm; log deletions need at least one log slot.
    for (QAction* action : {actEditAlarm, actDeleteAlarm, actAlarmEnabled})
        action->setEnabled(tab && alarms > 0);
    for (QAction* action : {actDeleteEntry, actDeleteAllEntries})
        action->setEnabled(tab && slotCount > 0);
    actAlarmsReport->setEnabled(true);
}

// ---- Alarms grid ---------------------------------------------------------------------------

void TfrmScreenAlarms::FillAlarmsGrid(int row) {
    // row < 0 refills every row; 0 <= row < count refills only that row; a larger row refills
    // nothing. The grid always keeps at least one row, so an empty list shows the "<No alarms>"
    // placeholder.
    TAlarmListHold hold;
    const int count = Alarms().Count();
    asgAlarmsSettings->setRowCount(std::max(count, 1));
    if (count == 0) {
        ClearRow(asgAlarmsSettings, 0);
        SetCell(asgAlarmsSettings, 0, colAlarmType, "<No alarms>");
    } else if (row < 0) {
        for (int i = 0; i < count; ++i)
            FillAlarmRow(i);
    } else if (row < count) {
        FillAlarmRow(row);
    }
    // A grid with no current row gets row 0, so SelectedAlarm and the commands have a row to act
    // on.
    if (asgAlarmsSettings->currentRow() < 0)
        SelectRow(asgAlarmsSettings, 0);
}

void TfrmScreenAlarms::FillAlarmRow(int index) {
    // A metric alarm without a suffix gets one looked up here on its first fill; the lookup writes
    // into the alarm itself.
    TAlarm& alarm = *Alarms().Get(index);
    if (alarm.Kind == atMetricValue && alarm.MetricRecord.Suffix.empty())
        FindMetricSuffix(alarm);
    // Disabled alarms get DisabledAlarmColor on all their cells, enabled ones white.
    const QColor colour = QColorFromTColor(alarm.Enabled ? clWhite : DisabledAlarmColor);
    const std::string cells[AlarmColumnCount] = {
        AlarmTypeText(alarm),     ConnectionsCellText(alarm), MetricCellText(alarm),
        ConditionCellText(alarm), TimeCellText(alarm),        PriorityName(alarm.Priority),
        ActionsCellText(alarm),   AlarmStatusText(alarm)};
    for (int column = 0; column < AlarmColumnCount; ++column)
        SetCell(asgAlarmsSettings, index, column, cells[column], colour);
}

// A package that is no longer installed (or not chosen yet) has no datasource for the object:
// the alarm keeps showing, without a suffix.
void TfrmScreenAlarms::FindMetricSuffix(TAlarm& alarm) const {
    // Datasource_FindForObject fills record.Datasource; the suffix is set only when a datasource
    // was found and the metric info was read.
    TMetricRecord& record = alarm.MetricRecord;
    try {
        Datasource_FindForObject(record.Dataset, record.Object, alarm.Connections.ConnectionType,
                                 record.Datasource);
        TMetricInfo info;
        if (!record.Datasource.empty() &&
            Datasource_GetMetricInfo(record.Datasource, record.Dataset, record.Object,
                                     record.Metric, true, info))
            record.Suffix = info.Suffix;
    } catch (const std::exception&) {
        // On failure the datasource is cleared, so the suffix stays empty and the next fill tries
        // again.
        record.Datasource.clear();
    }
}

std::string TfrmScreenAlarms::AlarmTypeText(const TAlarm& alarm) { return KindName(alarm.Kind); }

// Cells are HTML for THtmlCellDelegate, so every name is escaped. A named connection that is not
// live is wrapped in a <font> tag with the disabled colour.
std::string TfrmScreenAlarms::ConnectionsCellText(const TAlarm& alarm) {
    const TMetricValueAlarmConnections& connections = alarm.Connections;
    if (!connections.Individual)
        return "All active " + HtmlEscapeAll(connections.ConnectionType) + " connections";
    std::vector<std::string> names;
    for (const std::string& name : connections.Connections)
        names.push_back(FindLiveConnection(name) ? HtmlEscapeAll(name)
                                                 : "<font color=\"#D6D6D6\">" + HtmlEscapeAll(name) + "</font>");
    return Joined(names);
}

// "Object/Metric (Instance)", with the bracket left out for an empty or not-available instance.
// Object "Disk", metric "Free", instance "C" gives "Disk/Free (C)".
std::string TfrmScreenAlarms::MetricCellText(const TAlarm& alarm) {
    if (alarm.Kind != atMetricValue)
        return "N/A";
    const TMetricRecord& record = alarm.MetricRecord;
    std::string text = HtmlEscapeAll(record.Object + "/" + record.Metric);
    if (!NoInstance(record.Instance))
        text += " (" + HtmlEscapeAll(record.Instance) + ")";
    return text;
}

// An unknown condition gives no prefix, leaving only the value and suffix.
std::string TfrmScreenAlarms::ConditionCellText(const TAlarm& alarm) {
    if (alarm.Kind != atMetricValue)
        return "N/A";
    const char* condition = "";
    switch (alarm.Condition) {
    case TAlarmConditionType::GreaterThan: condition = "Greater than "; break;
    case TAlarmConditionType::LessThan: condition = "Less than "; break;
    case TAlarmConditionType::EqualTo: condition = "Equal to "; break;
    case TAlarmConditionType::GreaterThanOrEqualTo: condition = "Greater than or equal to "; break;
    case TAlarmConditionType::LessThanOrEqualTo: condition = "Less than or equal to "; break;
    default: break;
    }
    return condition + AlarmValueText(alarm.Value) + HtmlEscapeAll(alarm.MetricRecord.Suffix);
}

// Not time-based: "Trigger immediately", plus "(once only)" when TriggerOnce is set. Time-based:
// the time span text, plus " (trigger once)".
std::string TfrmScreenAlarms::TimeCellText(const TAlarm& alarm) {
    if (alarm.Kind != atMetricValue)
        return "N/A";
    if (!alarm.TimeBased)
        return alarm.TriggerOnce ? "Trigger immediately (once only)" : "Trigger immediately";
    return TimeSpanText(alarm.Time) + (alarm.TriggerOnce ? " (trigger once)" : "");
}

// One <IMG> per action, pointing at "idx:N" with the action kind's image number, which
// TCellDocument resolves from GridImages.
std::string TfrmScreenAlarms::ActionsCellText(const TAlarm& alarm) {
    if (alarm.Actions.Count() == 0)
        return "None";
    std::string text;
    for (int i = 0; i < alarm.Actions.Count(); ++i)
        text += "<IMG SRC=\"idx:" +
                std::to_string(TAlarmActions::ImageIndex(alarm.Actions.Get(i)->Kind, true)) +
                "\" ALIGN=\"center\"> ";
    return text;
}

namespace {

// No component of the live connection shows the alarm's metric.
bool ShortOfMetric(const TLiveConnection& live, const TMetricRecord& record) {
    // A connection with no MetricFuncts counts as lacking the metric.
    return !live.MetricFuncts ||
           !live.MetricFuncts->IsMetricShown(record.Dataset, record.Object, record.Metric,
                                              record.Instance);
}

std::string MetricShortText(const std::vector<std::string>& shortOf) {
    return "Enabled but partly active: This metric is not available for active connection(s) " +
           HtmlEscapeAll(Joined(shortOf)) + ".";
}

// Reached only once AlarmStatusText has found at least one named connection live. counted takes
// both the non-live and the short ones. With names {A, B}, A not live and B live but short:
// counted = 2 = size, so the alarm is inactive. With A live and showing the metric: shortOf = {B},
// so it is partly active.
std::string IndividualMetricStatus(const TAlarm& alarm) {
    const auto& names = alarm.Connections.Connections;
    size_t counted = 0;
    std::vector<std::string> shortOf;
    for (const std::string& name : names) {
        const TLiveConnection* live = FindLiveConnection(name);
        const bool isShort = live && ShortOfMetric(*live, alarm.MetricRecord);
        if (!live || isShort)
            ++counted;
        if (isShort)
            shortOf.push_back(name);
    }
    if (counted == names.size())
        return "Enabled but inactive: This metric is not available for all the selected active "
               "connection(s).";
    return shortOf.empty() ? "Enabled and active" : MetricShortText(shortOf);
}

// Only live connections whose PackageName equals the alarm's connection type are counted. Inactive
// means every one of them lacks the metric; some lacking it means partly active.
std::string PackageMetricStatus(const TAlarm& alarm) {
    const std::string& type = alarm.Connections.ConnectionType;
    size_t live = 0;
    std::vector<std::string> shortOf;
    for (const TLiveConnection* connection : LiveConnections().Items()) {
        if (connection->PackageName != type)
            continue;
        ++live;
        if (ShortOfMetric(*connection, alarm.MetricRecord))
            shortOf.push_back(connection->Name);
    }
    // The !shortOf.empty() test keeps the case with no matching connections out of the inactive
    // branch.
    if (!shortOf.empty() && shortOf.size() == live)
        return "Enabled but inactive: This metric is not available for all the active " +
               HtmlEscapeAll(type) + " connections.";
    return shortOf.empty() ? "Enabled and active" : MetricShortText(shortOf);
}

} // namespace

// The checks go in order: disabled, then no live connection (named or of the package type), then
// non-metric kinds, which are active once a connection is live, then per-metric availability.
std::string TfrmScreenAlarms::AlarmStatusText(const TAlarm& alarm) {
    if (!alarm.Enabled)
        return "Disabled";
    const TMetricValueAlarmConnections& connections = alarm.Connections;
    if (connections.Individual) {
        const auto& names = connections.Connections;
        const bool anyLive = std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return FindLiveConnection(name) != nullptr;
        });
        // Zero names also lands here and gets the plural text.
        if (!anyLive)
            return names.size() == 1
                       ? "Enabled but inactive: The selected connection is not currently active."
                       : "Enabled but inactive: None of the selected connections are currently "
                         "active.";
    } else if (!IsPackageConnected(connections.ConnectionType)) {
        return "Enabled but inactive: No " + HtmlEscapeAll(connections.ConnectionType) +
               " connections are currently active.";
    }
    if (alarm.Kind != atMetricValue)
        return "Enabled and active";
    return connections.Individual ? IndividualMetricStatus(alarm) : PackageMetricStatus(alarm);
}

// A current row of -1 becomes 0 and a row past the end becomes the last one, so any non-empty list
// yields a valid index; an empty list gives -1.
int TfrmScreenAlarms::SelectedAlarm() const {
    TAlarmListHold hold;
    const int count = engine_->Alarms.Count();
    if (count == 0)
        return -1;
    return std::clamp(asgAlarmsSettings->currentRow(), 0, count - 1);
}

void TfrmScreenAlarms::SelectRow(QTableWidget* grid, int row) {
    if (grid->rowCount() == 0)
        return;
    // The row is clamped: after deleting the last of five rows, asking for row 4 selects row 3.
    grid->setCurrentCell(std::clamp(row, 0, grid->rowCount() - 1), 0);
}

// An index of -1 (no alarms) uses the enabled colour.
void TfrmScreenAlarms::SetAlarmSelectionColour(int index) {
    bool enabled = true;
    if (index >= 0) {
        TAlarmListHold hold;
        enabled = Alarms().Get(index)->Enabled;
    }
    asgAlarmsSettings->setStyleSheet(GridStyleSheet(QColorFromTColor(enabled ? clWhite : DisabledAlarmColor)));
}

// The index is taken before the hold, since SelectedAlarm takes its own hold.
void TfrmScreenAlarms::UpdateEnabledCheck() {
    const int index = SelectedAlarm();
    TAlarmListHold hold;
    actAlarmEnabled->setChecked(index >= 0 && Alarms().Get(index)->Enabled);
}

// ---- Alarm commands ------------------------------------------------------------------------

std::string TfrmScreenAlarms::SaveAlarms() {
    // Returns "" on success or the exception text on failure; saveOwed_ records whether the file
    // is behind the list.
    try {
        Alarms().Save(alarmsFile_);
    } catch (const std::exception& e) {
        saveOwed_ = true;
        return e.what();
    }
    saveOwed_ = false;
    return {};
}

// Saves only when an earlier save failed; otherwise returns "" without touching the file.
std::string TfrmScreenAlarms::SaveOwedAlarms() {
    TAlarmListHold hold;
    return saveOwed_ ? SaveAlarms() : std::string();
}

std::string TfrmScreenAlarms::AlarmsNotSavedAtCloseText(const std::string& error) {
    return error + "\r\n\r\nThe changes made to the alarms since they were last saved are lost.";
}

// The list is saved whether or not any entry was renamed. The grid is refilled only when something
// changed, a live connection exists and the tab is shown.
void TfrmScreenAlarms::RenameConnection(const std::string& oldName, const std::string& newName) {
    std::string error;
    {
        TAlarmListHold hold;
        const bool changed = Alarms().RenameConnectionEntries(oldName, newName);
        error = SaveAlarms();
        if (changed && LiveConnections().Count() > 0 && TabShown())
            FillAlarmsGrid(-1);
    }
    ShowSaveFailure(error);
}

void TfrmScreenAlarms::ShowSaveFailure(const std::string& error) {
    if (!error.empty())
        Notifier().ShowBox(TBoxKind::Error, error);
}

// A blank alarm is added to the list first to get its slot and defaults; the wizard then edits a
// copy outside the hold. Cancelling deletes the slot at that index again.
void TfrmScreenAlarms::AddAlarmOfType(TAlarmType kind, const TWidgetAlarmPreset* preset) {
    TAlarm working;
    TAlarmWizardRequest request;
    // The from-widget kind is stored as a plain metric alarm. The preset's connections and metric
    // are used only for that kind and only when a preset is given.
    request.FromWidget = kind == atMetricValueFromWidget;
    request.Caption = "Add " + KindName(kind);
    int index = -1;
    {
        TAlarmListHold hold;
        index = Alarms().Add();
        TAlarm& alarm = *Alarms().Get(index);
        alarm.Kind = request.FromWidget ? atMetricValue : kind;
        working.Assign(alarm);
        if (request.FromWidget && preset) {
            working.Connections = preset->Connections;
            working.MetricRecord = preset->Metric;
        }
    }
    const bool ok = RunAlarmWizard && RunAlarmWizard(working, request);
    std::string error;
    {
        TAlarmListHold hold;
        if (!ok) {
            Alarms().Delete(index);
            return;
        }
        TAlarm& alarm = *Alarms().Get(index);
        // Owner is set to the list again after Assign, so the stored alarm points at the list that
        // holds it.
        alarm.Assign(working);
        alarm.Owner = &Alarms();
        // Only the new row is filled; the grid already has its row because FillAlarmsGrid sizes
        // the grid from the count.
        FillAlarmsGrid(index);
        SelectRow(asgAlarmsSettings, index);
        ResetMetricAlarmLinks(alarm);
        error = SaveAlarms();
    }
    UpdateActions();
    ShowSaveFailure(error);
}

void TfrmScreenAlarms::EditAlarm() {
    const int index = SelectedAlarm();
    if (index < 0)
        return;
    TAlarm working;
    TAlarmWizardRequest request;
    // The wizard works on a copy, so cancelling leaves the stored alarm untouched.
    request.Adding = false;
    {
        TAlarmListHold hold;
        const TAlarm& alarm = *Alarms().Get(index);
        working.Assign(alarm);
        request.Caption = "Edit " + KindName(alarm.Kind);
    }
    if (!RunAlarmWizard || !RunAlarmWizard(working, request))
        return;
    std::string error;
    {
        TAlarmListHold hold;
        TAlarm& alarm = *Alarms().Get(index);
        // A metric alarm leaves its current metrics before being overwritten;
        // ResetMetricAlarmLinks below then clears the links for the new metric.
        if (alarm.Kind == atMetricValue)
            alarm.UnlinkMetrics();
        alarm.Assign(working);
        alarm.Owner = &Alarms();
        // Every status is cleared of Fired, so the edited alarm can fire again under its new
        // settings.
        for (int i = 0; i < alarm.StatusList.Count(); ++i)
            alarm.StatusList.Get(i)->Fired = false;
        FillAlarmsGrid(index);
        error = SaveAlarms();
        ResetMetricAlarmLinks(alarm);
    }
    ShowSaveFailure(error);
}

void TfrmScreenAlarms::DeleteAlarm() {
    const int index = SelectedAlarm();
    // -1 (no alarms) and any answer other than Yes both leave the list as it is.
    if (index < 0 || Notifier().ShowBox(TBoxKind::Confirmation,
                                        "Are you sure you want to delete this alarm?") != TBoxAnswer::Yes)
        return;
    std::string error;
    {
        TAlarmListHold hold;
        Alarms().Delete(index); // leaves its metrics first
        FillAlarmsGrid(-1);
        // Selects the same row number, clamped, so the row after the deleted one, or the new last
        // row, becomes current.
        SelectRow(asgAlarmsSettings, index);
        error = SaveAlarms();
    }
    // Run after the hold, since SelectedAlarm takes its own hold.
    SetAlarmSelectionColour(SelectedAlarm());
    UpdateActions();
    ShowSaveFailure(error);
}

void TfrmScreenAlarms::ToggleAlarmEnabled() {
    const int index = SelectedAlarm();
    if (index < 0)
        return;
    std::string error;
    {
        TAlarmListHold hold;
        TAlarm& alarm = *Alarms().Get(index);
        // The check mark, the row colours and the selection colour all follow the new state before
        // the save.
        alarm.Enabled = !alarm.Enabled;
        actAlarmEnabled->setChecked(alarm.Enabled);
        FillAlarmsGrid(index);
        SetAlarmSelectionColour(index);
        error = SaveAlarms();
    }
    ShowSaveFailure(error);
}

void TfrmScreenAlarms::ResetMetricAlarmLinks(const TAlarm& alarm) {
    if (alarm.Kind != atMetricValue)
        return;
    TAlarmListHold hold;
    const TMetricRecord& record = alarm.MetricRecord;
    // Clears alarm links on every live connection the alarm covers, by name or package, that has
    // MetricFuncts; connections outside its scope are left alone.
    for (TLiveConnection* live : LiveConnections().Items())
        if (live->MetricFuncts && alarm.Connections.Covers(live->Name, live->PackageName))
            live->MetricFuncts->ClearAlarmLinks(record.Dataset, record.Object, record.Metric);
}

// ---- Alarm log -----------------------------------------------------------------------------

void TfrmScreenAlarms::RebuildAlarmLog() {
    // Walks the slots from last to first, so row 0 holds the newest. Slots whose Get gives null,
    // and entries the filter hides, are skipped.
    TAlarmListHold hold;
    const TLogFilter filter = filter_.load();
    const TAlarmLog& log = AlarmLog();
    std::vector<int> shown; // newest first
    for (int index = log.Count() - 1; index >= 0; --index)
        if (const TAlarmLogEntry* entry = log.Get(index); entry && FilterShows(filter, entry->Priority))
            shown.push_back(index);
    // The slot count, not the shown count, is stored: AddNewLogRows starts reading at this slot.
    logSlotsShown_ = log.Count();
    // Everything logged so far is in; what comes later posts again, even while an earlier event
    // is still on its way.
    logEventPosted_ = false;
    // Setting the count to 0 first drops every old item before the grid is sized again, with at
    // least one row for the placeholder.
    asgAlarmLog->setRowCount(0);
    asgAlarmLog->setRowCount(std::max(static_cast<int>(shown.size()), 1));
    for (int row = 0; row < static_cast<int>(shown.size()); ++row)
        WriteLogRow(row, shown[static_cast<size_t>(row)], *log.Get(shown[static_cast<size_t>(row)]));
    if (shown.empty()) {
        ClearRow(asgAlarmLog, 0);
        SetCell(asgAlarmLog, 0, colDateTime, NoEntriesText(filter));
    }
    logTitle_ = LogTitleText(filter);
    pbLogCaption->update();
}

void TfrmScreenAlarms::WriteLogRow(int row, int index, const TAlarmLogEntry& entry) {
    // The date cell stores the day-number text, which TLogTimeDelegate parses and shows as a date
    // and time; the hidden index cell stores the slot number.
    SetCell(asgAlarmLog, row, colDateTime, DayNumberText(entry.Time));
    SetCell(asgAlarmLog, row, colLogPriority, PriorityName(entry.Priority));
    SetCell(asgAlarmLog, row, colConnection, entry.ConnectionName);
    SetCell(asgAlarmLog, row, colDescription, entry.Message);
    SetCell(asgAlarmLog, row, colIndex, std::to_string(index));
}

// Reads only the slots past logSlotsShown_. The caller holds the list. With 5 slots shown, 8 now
// and all passing the filter: fresh = {5, 6, 7}, three rows are inserted at the top, and rows 0, 1
// and 2 get slots 7, 6 and 5.
void TfrmScreenAlarms::AddNewLogRows() {
    const TLogFilter filter = filter_.load();
    const TAlarmLog& log = AlarmLog();
    std::vector<int> fresh; // oldest first
    for (int index = logSlotsShown_; index < log.Count(); ++index)
        if (const TAlarmLogEntry* entry = log.Get(index); entry && FilterShows(filter, entry->Priority))
            fresh.push_back(index);
    // Moves ahead even when the filter hid every new entry, so those slots are not read again.
    logSlotsShown_ = log.Count();
    if (fresh.empty())
        return;
    // A placeholder row is removed before inserting, so "<No entries>" does not stay under the new
    // rows.
    if (NoLogEntryShown())
        asgAlarmLog->setRowCount(0);
    // One insertion for the whole burst; the rows already there stay as they are.
    const int count = static_cast<int>(fresh.size());
    asgAlarmLog->model()->insertRows(0, count);
    for (int row = 0; row < count; ++row) {
        const int index = fresh[static_cast<size_t>(count - 1 - row)];
        WriteLogRow(row, index, *log.Get(index));
    }
}

bool TfrmScreenAlarms::event(QEvent* event) {
    // AlarmLoggedEvent is the event posted by the OnLogged callback; every other event goes to
    // QWidget.
    if (event->type() == QEvent::Type(AlarmLoggedEvent)) {
        AlarmLogged();
        return true;
    }
    return QWidget::event(event);
}

void TfrmScreenAlarms::AlarmLogged() {
    // Entries logged from here on post again; those logged before are read below.
    logEventPosted_ = false;
    // tabShown_ is brought in line here, since TabShown reads the callback while tabShown_ is only
    // refreshed by UpdateActions and RefreshAlarmsView.
    if (!TabShown())
        return; // the grid is rebuilt when the tab is shown
    const int row = asgAlarmLog->currentRow();
    {
        TAlarmListHold hold;
        AddNewLogRows();
    }
    // The same row number is selected again after the insert, clamped to the grid.
    SelectRow(asgAlarmLog, row);
    UpdateActions();
}

// The actions array is indexed by the filter's value, so its order All, Low, Medium, High must
// match TLogFilter's numbering.
void TfrmScreenAlarms::SetLogFilter(TLogFilter filter) {
    filter_ = filter;
    QAction* actions[] = {actViewPriorityAll, actViewPriorityLow, actViewPriorityMed,
                          actViewPriorityHigh};
    actions[static_cast<int>(filter)]->setChecked(true);
    RebuildAlarmLog();
}

bool TfrmScreenAlarms::NoLogEntryShown() const {
    // True when row 0's date cell starts with '<', which only the placeholder texts do; rfind('<',
    // 0) == 0 is a starts-with test.
    return CellText(asgAlarmLog, 0, colDateTime).rfind('<', 0) == 0;
}

int TfrmScreenAlarms::SelectedLogIndex() const {
    // With no current row, row 0 is read. A missing or non-numeric index cell gives -1.
    const int row = std::max(asgAlarmLog->currentRow(), 0);
    try {
        return std::stoi(CellText(asgAlarmLog, row, colIndex));
    } catch (const std::exception&) {
        return -1;
    }
}

void TfrmScreenAlarms::CountersChanged() {
    if (OnCountersChanged)
        OnCountersChanged();
}

// The row and slot index are read before the confirmation box opens, and the row is selected again
// after the rebuild.
void TfrmScreenAlarms::DeleteEntry() {
    if (NoLogEntryShown()) {
        Notifier().ShowBox(TBoxKind::Information, "There are no alarm log entries to delete.");
        return;
    }
    // The entry is fixed before asking: entries logged while the box is open move the rows.
    const int row = std::max(asgAlarmLog->currentRow(), 0);
    const int index = SelectedLogIndex();
    if (Notifier().ShowBox(TBoxKind::Confirmation, "Delete selected alarm log entry?") !=
        TBoxAnswer::Yes)
        return;
    {
        TAlarmListHold hold;
        if (const TAlarmLogEntry* entry = AlarmLog().Get(index)) {
            // PrioritySlot is taken as 1-based here, so subtracting 1 gives the AlarmTotals
            // element. The total stops at 0 rather than wrapping below it.
            std::uint32_t& total =
                engine_->AlarmTotals[static_cast<size_t>(PrioritySlot(entry->Priority) - 1)];
            if (total > 0)
                --total;
            AlarmLog().Delete(index);
        }
        RebuildAlarmLog();
    }
    CountersChanged();
    SelectRow(asgAlarmLog, row);
    UpdateActions();
}

void TfrmScreenAlarms::DeleteAllEntries() {
    // Log::Count counts slots, so the loop looks for at least one slot whose Get is not null
    // before offering to delete.
    bool anyEntry = false;
    {
        TAlarmListHold hold;
        for (int i = 0; i < AlarmLog().Count() && !anyEntry; ++i)
            anyEntry = AlarmLog().Get(i) != nullptr;
    }
    if (!anyEntry) {
        Notifier().ShowBox(TBoxKind::Information, "There are no alarm log entries to delete.");
        return;
    }
    if (Notifier().ShowBox(TBoxKind::Confirmation,
                           "Are you sure you want to delete all alarm log entries?") != TBoxAnswer::Yes)
        return;
    {
        TAlarmListHold hold;
        AlarmLog().Clear();
        RebuildAlarmLog();
    }
    // Every priority total goes back to zero with the log, and CountersChanged passes that on.
    engine_->AlarmTotals = {};
    CountersChanged();
    UpdateActions();
}

void TfrmScreenAlarms::ViewHistoryOfEntry() {
    if (NoLogEntryShown()) {
        Notifier().ShowBox(TBoxKind::Information, "There is no alarm log entry selected.");
        return;
    }
    TMetric* metric = nullptr;
    TDateTime time = 0;
    {
        TAlarmListHold hold;
        // An index of -1, or a slot with no entry, leaves metric null, which the check below
        // reports as having no metric.
        if (const TAlarmLogEntry* entry = AlarmLog().Get(SelectedLogIndex())) {
            metric = entry->Metric;
            time = entry->Time;
        }
    }
    if (!metric) {
        Notifier().ShowBox(TBoxKind::Information,
                           "This alarm log entry is not based on a metric, therefore no\r\n"
                           "history can be shown.");
        return;
    }
    // History is shown only when the ViewHistory callback is set; the entry's time goes with the
    // metric.
    if (ViewHistory)
        ViewHistory(metric, time);
}

} // namespace zt
