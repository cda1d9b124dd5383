-- Cache: one row of the buffer manager's and the SQL statistics' counters, all counted since
-- the server started; the plug-in turns the "/sec" ones into rates.
-- The hit ratios come from the change of two counters between refreshes: the buffer cache's
-- page lookups and those of them not read from disk (SQLBufferReads, SQLBufferReadsInCache);
-- the procedure cache's batch requests and those of them that needed no compilation
-- (SQLPCacheReads, SQLPCacheReadsInCache).
WITH counters AS (
  SELECT RTRIM(counter_name) AS counter_name, cntr_value
  FROM sys.dm_os_performance_counters
  WHERE object_name LIKE N'%:Buffer Manager%' OR object_name LIKE N'%:SQL Statistics%'
), pivoted AS (
  SELECT
    MAX(CASE WHEN counter_name = N'Page lookups/sec' THEN cntr_value END) AS lookups,
    MAX(CASE WHEN counter_name = N'Page reads/sec' THEN cntr_value END) AS page_reads,
    MAX(CASE WHEN counter_name = N'Page writes/sec' THEN cntr_value END) AS page_writes,
    MAX(CASE WHEN counter_name = N'Page life expectancy' THEN cntr_value END) AS life_expectancy,
    MAX(CASE WHEN counter_name = N'Checkpoint pages/sec' THEN cntr_value END) AS checkpoint_pages,
    MAX(CASE WHEN counter_name = N'Lazy writes/sec' THEN cntr_value END) AS lazy_writes,
    MAX(CASE WHEN counter_name = N'Readahead pages/sec' THEN cntr_value END) AS readahead_pages,
    MAX(CASE WHEN counter_name = N'Batch Requests/sec' THEN cntr_value END) AS batches,
    MAX(CASE WHEN counter_name = N'SQL Compilations/sec' THEN cntr_value END) AS compilations,
    MAX(CASE WHEN counter_name = N'SQL Re-Compilations/sec' THEN cntr_value END) AS recompilations
  FROM counters
)
SELECT
  CAST(lookups AS bigint) AS SQLBufferReads,
  CAST(lookups - page_reads AS bigint) AS SQLBufferReadsInCache,
  CAST(batches AS bigint) AS SQLPCacheReads,
  CAST(batches - compilations AS bigint) AS SQLPCacheReadsInCache,
  CAST(life_expectancy AS bigint) AS PageLifeExpectancy,
  CAST(page_reads AS bigint) AS PageReads,
  CAST(page_writes AS bigint) AS PageWrites,
  CAST(checkpoint_pages AS bigint) AS CkptWrites,
  CAST(lazy_writes AS bigint) AS LazyWriterWrites,
  CAST(readahead_pages AS bigint) AS ReadAheadPages,
  CAST(batches AS bigint) AS Batches,
  CAST(compilations AS bigint) AS Compiles,
  CAST(recompilations AS bigint) AS Recompiles
FROM pivoted
