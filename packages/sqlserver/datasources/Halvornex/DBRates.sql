-- DB Rates: one row per database and one for all of them ("<Total>", first: the plug-in reads
-- the log cache counters logcachehitratio and logcachehitratiobase from the first row). The
-- counters count since the server started; the plug-in turns them into rates.
WITH counters AS (
  SELECT RTRIM(instance_name) AS instance_name, RTRIM(counter_name) AS counter_name, cntr_value
  FROM sys.dm_os_performance_counters
  WHERE object_name LIKE N'%:Databases%'
    AND counter_name IN (N'Transactions/sec', N'Log Flush Waits/sec', N'Log Bytes Flushed/sec',
                         N'Shrink Data Movement Bytes/sec', N'Log Cache Reads/sec',
                         N'Log Cache Hit Ratio', N'Log Cache Hit Ratio Base')
)
SELECT
  CAST(CASE WHEN instance_name = N'_Total' THEN N'<Total>' ELSE instance_name END AS nvarchar(128)) AS DatabaseName,
  CAST(MAX(CASE WHEN counter_name = N'Transactions/sec' THEN cntr_value END) AS bigint) AS Transactions,
  CAST(MAX(CASE WHEN counter_name = N'Log Flush Waits/sec' THEN cntr_value END) AS bigint) AS LogFlushWaits,
  CAST(MAX(CASE WHEN counter_name = N'Log Bytes Flushed/sec' THEN cntr_value END) AS bigint) AS LogBytesFlushed,
  CAST(MAX(CASE WHEN counter_name = N'Shrink Data Movement Bytes/sec' THEN cntr_value END) AS bigint) AS ShrinkDataMovementBytes,
  CAST(MAX(CASE WHEN counter_name = N'Log Cache Reads/sec' THEN cntr_value END) AS bigint) AS LogCacheReads,
  CAST(MAX(CASE WHEN counter_name = N'Log Cache Hit Ratio' THEN cntr_value END) AS bigint) AS logcachehitratio,
  CAST(MAX(CASE WHEN counter_name = N'Log Cache Hit Ratio Base' THEN cntr_value END) AS bigint) AS logcachehitratiobase
FROM counters
GROUP BY instance_name
ORDER BY CASE WHEN instance_name = N'_Total' THEN 0 ELSE 1 END, instance_name
