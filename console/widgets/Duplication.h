#pragma once
// Copies of whole components (for the component clipboard and the group-index dialogs; the
// metric and threshold copies they use are core's, MetricCopy.h), and the group searches of
// those dialogs.
//
// Group searches look within one group scope (TGroupScope): a connection's package-page
// components, or one custom page set's components served by one connection; an index of 0
// finds nothing. Lists follow the order of the pages, their components and their metrics.
//
// Threads: GUI thread; the copies read their source under its lock or while its
// connection's refresh thread is parked, as their callers arrange.
#include "console/core/MetricCopy.h"
#include "console/core/ports/IHolderPort.h"

#include <vector>

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMetric;
class TVirtualTemplate;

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
