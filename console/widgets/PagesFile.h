#pragma once
// Pages files (".pag": one page set, a tree of pages with their components, enciphered with a
// checksum line) and thresholds files (".mth": a connection's threshold changes to its package
// pages, plain XML in AppFolder()/Thresholds/). Reader and writer; GUI thread only.
//
// The reader builds QTreeWidgetItems (the caller puts the root into its page tree) and adds
// each page to the canvas given; components are registered with their connections through
// TComponentHolder::RegisterMetrics.
#include "console/widgets/WidgetProperties.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMetric;
class TMonTemplateHolder;
class TThresholds;
class TVirtualTemplate;

inline constexpr char CouldNotReadPagesText[] = "Could not read pages file.";
inline constexpr char UnlinkedComponentsText[] =
    "One of your pages contains one or more visual components that are not linked\r\n"
    "to any metrics. Visual components that have no metrics will not be saved.";
inline constexpr char SetNotOpenedText[] = "The custom pages set will not be opened.";

// Real sets nest a few pages deep and put components two levels below their page. A file
// nested deeper is refused before anything of it is made: the reader, the connection pass
// of a custom set and the writer take one stack frame per level.
inline constexpr int MaxPageDepth = 64;
inline constexpr int MaxElementDepth = 64;
// A component's edges as fractions of the page: a little off the page is a user's choice,
// far off it is a damaged file that would make a frame of gigabytes.
inline constexpr TRealRange kComponentFractionRange{-1, 2};
// What the metric and group index dialogs let a user enter; a band's severity.
inline constexpr TIntRange kDecimalPlacesRange{0, 8};
inline constexpr TIntRange kGroupIndexRange{0, 9999};
inline constexpr TIntRange kSeverityRange{1, 6};
// Real sets are kilobytes to a few megabytes of XML (ten pages of fifty components is 1.5 MB). A
// set of more XML than this, ten times a large real set, is no pages set: reading and building
// it would hold it several times over and keep the window waiting for seconds (building
// components costs far more than reading them). The limit measures the plain XML, as the
// writer makes it and the reader gets it back from either form, so that every set the program
// saves it opens again: the writer refuses a set over it, the reader a file holding more.
inline constexpr uintmax_t kMaxPagesXmlSize = uintmax_t(16) << 20;
// The largest file a set within that limit is saved into (its enciphered form, the larger):
// a file larger than this holds more and is refused before it is read.
uintmax_t MaxPagesFileSize();
// The objects not found while a set was read are named in one box, this many at most.
inline constexpr size_t MaxNamedMissingObjects = 20;

// A pages file whose content cannot be taken: a missing required attribute, an unreadable
// number, DATA after METRIC, a datasource the connection lacks.
class EPagesFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Envelope ----------------------------------------------------------------------------

// Why a pages file was not read: missing, refused for its size (larger than any set, in
// either form: nothing of it is worth a copy), or anything else.
enum class TPagesReadFailure { None, Missing, TooLarge, Unreadable };
// The file's XML text, deciphered. False when the file is missing or cannot be read, or its
// checksum or cipher text is damaged (*failure says which kind, *reason which in a user's
// words).
bool ReadPagesFileXml(const std::string& fileName, std::string& xml, TPagesReadFailure* failure = nullptr,
                      std::string* reason = nullptr);
// The XML text in the enciphered form the writer stores.
std::string PagesFileText(const std::string& xml);
// Copies a file that failed to load to "<file>.bad" (numbered when taken, nothing when an
// identical copy is there), so that a later save cannot lose it. Where it went, or "". Only a
// file that was plausibly a pages file is copied (PlausiblePagesFile).
std::string KeepBadCopy(const std::string& fileName);
// Of a pages file's size at most, and its text begins (after a byte order mark and blanks) as
// the enciphered form or XML does.
bool PlausiblePagesFile(const std::string& fileName);
// "Could not read pages file." with the file, the reason and the copy kept (each left out
// when empty).
std::string CouldNotReadPagesMessage(const std::string& fileName, const std::string& reason,
                                     const std::string& keptCopy);
// "Cannot save "<file>"." with the system's reason.
std::string CannotSavePagesMessage(const std::string& fileName, const std::string& reason);

// ---- Reading -----------------------------------------------------------------------------

struct TPageSetReader {
    TMonTemplateHolder* Canvas = nullptr; // new pages are added here (required)
    std::vector<TVirtualTemplate*> Pages;  // the pages read, in order
    std::string ThresholdsText;            // package sets: the connection's thresholds file
    bool Custom = false;
    TLiveConnection* LiveConnection = nullptr; // package sets
    // Custom sets: the live connection a DATA element's CONNECTION names (already resolved).
    std::function<TLiveConnection*(const std::string& name)> FindConnection;
    // What the catalogue lacked, one line per object and kind, in the order met; shown in one
    // box once the whole set has been read.
    std::vector<std::string> MissingObjects;
    // While a read runs: ThresholdsText parsed, or null when there is none to take.
    const pugi::xml_document* Overrides = nullptr;
};

// Refuses (EPagesFileError) a page tree nested past MaxPageDepth pages or MaxElementDepth
// other elements; walks the tree without recursion.
void CheckPageSetDepth(const pugi::xml_node& root);
// The box naming the objects not found: the one line alone, or the first
// MaxNamedMissingObjects under a heading and "and N more.".
std::string MissingObjectsMessage(const std::vector<std::string>& lines);

// The connection's threshold file: AppFolder()/Thresholds/<name>.mth; "" when the name is
// not a safe file name.
std::string ThresholdsFileName(const std::string& connectionName);

// The text of the connection's thresholds file, "" when there is none. One that cannot be read
// or is not a thresholds document (cut short, empty, a fifo or a folder in its place) is set
// aside as "<file>.bad" with a box naming it and the reason, and "" is answered: the package's
// bands are then in force, and the next save writes them without losing what the file held.
std::string ReadThresholdsFile(const std::string& fileName);

// Reads the set. Package set: live is the connection, the file is its package pages file
// (fileName may name another one, for tests and "Open"); custom: live is null. Null on
// failure: a missing file silently; a damaged one with "Could not read pages file." and a
// kept copy; EPagesFileError for content the caller reports in its own words.
// Custom sets need their connections resolved and paused (ResolvePageConnections).
QTreeWidgetItem* LoadPageSet(TPageSetReader& reader, const std::string& fileName);
// The file's document. False when it is missing (silently) or damaged ("Could not read pages
// file." shown, a copy kept).
bool ReadPagesDocument(const std::string& fileName, pugi::xml_document& document);
// The set from a document read (its first TEMPLATE). A set read halfway is removed again: the
// canvas, the connection's pages and its registrations are left as they were. The objects
// the catalogue lacks are named in one warning once the set is read.
QTreeWidgetItem* LoadPageSetDocument(TPageSetReader& reader, const pugi::xml_document& document);
// The same from the XML text (no envelope).
QTreeWidgetItem* LoadPageSetXml(TPageSetReader& reader, const std::string& xml);
QTreeWidgetItem* ReadPageTree(TPageSetReader& reader, const pugi::xml_node& element,
                              QTreeWidgetItem* parent);
void ReadThresholds(const pugi::xml_node& element, TMetric& metric);
// Metrics with the same group index above 0 and the same group scope (TGroupScope) share the
// history of the last one read.
void LinkGroupIndexes(const std::vector<TVirtualTemplate*>& pages);

// Custom sets: each DATA's CONNECTION is a live connection of its PACKAGE, or swapped for one
// the user picks (askSwap answers null for "No" or no pick: the set is then not opened). The
// swaps are written into the document; used gets each connection the set needs, once.
// False when cancelled; EPagesFileError for a tree nested too deep (CheckPageSetDepth).
using TSwapQuestion = std::function<TLiveConnection*(const std::string& connection,
                                                     const std::string& package)>;
bool ResolvePageConnections(pugi::xml_node root, std::vector<TLiveConnection*>& used,
                            const TSwapQuestion& askSwap);
// The question's text for the offending connection.
std::string SwapQuestionText(const std::string& connection, const std::string& package);

// ---- Writing -----------------------------------------------------------------------------

// How the writer reads a component: read runs under the component's own lock (empty: read
// runs as it is).
using TComponentReadGuard =
    std::function<void(const TComponentHolder& component, const std::function<void()>& read)>;
// The page set under item as a TEMPLATE element under parent (pages taken from the canvas by
// tree item). Components without metrics (but panels and labels) are left out, with the
// warning once per call.
void WritePageTree(const QTreeWidgetItem* item, pugi::xml_node parent,
                   const TMonTemplateHolder& canvas, bool custom, const TComponentReadGuard& guard = {});
pugi::xml_document PageSetDocument(const QTreeWidgetItem* root, const TMonTemplateHolder& canvas,
                                   bool custom, const TComponentReadGuard& guard = {});
// The document's text: two blanks per level, CR LF line ends.
std::string DocumentText(const pugi::xml_document& document);
// Writes the set to fileName (enciphered, temp file and rename). False with the reason.
bool SavePageSet(const QTreeWidgetItem* root, const TMonTemplateHolder& canvas, bool custom,
                 const std::string& fileName, std::string* error, const TComponentReadGuard& guard = {});

void WriteDataElement(pugi::xml_node element, const TComponentHolder& component, bool custom);
void WriteComponentMetrics(pugi::xml_node element, const TComponentHolder& component);
void WriteMetricElement(pugi::xml_node element, const TMetric& metric);
void WriteThresholdsElement(pugi::xml_node element, const TThresholds& thresholds);
void WriteBalloonElement(pugi::xml_node element, const TComponentHolder& component);

// The thresholds file of the connection's package pages (non-information components), each
// component's metrics read through guard as the page writer reads them.
std::string ThresholdOverridesXml(const TLiveConnection& live, const TComponentReadGuard& guard = {});
bool SaveThresholdOverrides(const TLiveConnection& live, std::string* error, const TComponentReadGuard& guard = {});


} // namespace zt
