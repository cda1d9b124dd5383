#pragma once
// Copies of metrics, thresholds and whole components (for the component clipboard and the
// group-index dialogs), and the group searches of those dialogs.
//
// Group searches look within one group scope (TGroupScope): a connection's package-page
// components, or one custom page set's components served by one connection; an index of 0
// finds nothing. Lists follow the order of the pages, their components and their metrics.
//
// Threads: GUI thread; the copies read their source under its lock or while its
// connection's refresh thread is parked, as their callers arrange.
#include "console/core/ports/IHolderPort.h"

#include <vector>

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMetric;
class TThresholds;
class TVirtualTemplate;

// Target takes Source's catalogue name (SetName: the catalogue facts are read again),
// Textual, instance (SetInstance), range and its flags, decimals, group index, assistance,
// recording, suffix and thresholds. With linkMaster, Target's HistoryMaster becomes Target
// itself (masterIsSelf) or Source's master. Values, history ids and alarms stay Target's.
void CopyMetric(const TMetric& source, TMetric& target, bool linkMaster, bool masterIsSelf);
// Target's bands become Source's, with its percentage flag, start value and start flag.
void CopyThresholds(const TThresholds& source, TThresholds& target);
// Target becomes a copy of Source: its ID (callers that need a new one set it), connection,
// datasource connection, dataset and object with their instance texts, balloon, selection
// colour, edges, kind, design mode, pop-up menu, property records, a copy of each metric
// (sharing Source's history masters) and a table's column sizes. Target gets no page.
void CopyComponentHolder(const TComponentHolder& source, TComponentHolder& target);

// The metrics with group index index of the components in scope (package pages: the
// connection's; custom pages: its set's under root served by connection), except those of
// exceptComponent. pages: the page canvas's pages.
std::vector<TMetric*> FindGroupMetrics(int index, const TGroupScope& scope,
                                       const std::vector<TVirtualTemplate*>& pages,
                                       const IHolderPort* exceptComponent);
std::vector<TMetric*> FindGroupMetricsByConnection(int index, const TLiveConnection& connection,
                                                   const std::vector<TVirtualTemplate*>& pages,
                                                   const IHolderPort* exceptComponent);
std::vector<TMetric*> FindGroupMetricsByCustomPage(int index, const void* rootItem,
                                                   const TLiveConnection& connection,
                                                   const std::vector<TVirtualTemplate*>& pages,
                                                   const IHolderPort* exceptComponent);
// The components sharing a balloon group: on package pages those of component's connection,
// on custom pages those of the set under rootItem (any connection); component left out.
std::vector<TComponentHolder*> FindBalloonGroupByConnection(int index, const TComponentHolder& component,
                                                            const std::vector<TVirtualTemplate*>& pages);
std::vector<TComponentHolder*> FindBalloonGroupByCustomPage(int index, const void* rootItem,
                                                            const std::vector<TVirtualTemplate*>& pages);

} // namespace zt
