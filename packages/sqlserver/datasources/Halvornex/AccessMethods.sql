-- Access Methods: one row of counters since the server started (the plug-in turns every one
-- into a rate).
WITH counters AS (
  SELECT RTRIM(counter_name) AS counter_name, cntr_value
  FROM sys.dm_os_performance_counters
  WHERE object_name LIKE N'%:Access Methods%'
)
SELECT
  CAST(MAX(CASE WHEN counter_name = N'Full Scans/sec' THEN cntr_value END) AS bigint) AS FullScans,
  CAST(MAX(CASE WHEN counter_name = N'Index Searches/sec' THEN cntr_value END) AS bigint) AS IndexSearches,
  CAST(MAX(CASE WHEN counter_name = N'Range Scans/sec' THEN cntr_value END) AS bigint) AS RangeScans,
  CAST(MAX(CASE WHEN counter_name = N'Page Splits/sec' THEN cntr_value END) AS bigint) AS PageSplits,
  CAST(MAX(CASE WHEN counter_name = N'Forwarded Records/sec' THEN cntr_value END) AS bigint) AS ForwardedRecords,
  CAST(MAX(CASE WHEN counter_name = N'Table Lock Escalations/sec' THEN cntr_value END) AS bigint) AS TableLockEscalations,
  CAST(MAX(CASE WHEN counter_name = N'Workfiles Created/sec' THEN cntr_value END) AS bigint) AS WorkfilesCreated,
  CAST(MAX(CASE WHEN counter_name = N'Worktables Created/sec' THEN cntr_value END) AS bigint) AS WorktablesCreated
FROM counters
