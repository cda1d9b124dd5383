-- Locks: one row, the lock manager's counters over all lock kinds since the server started
-- (the plug-in turns them into rates).
WITH counters AS (
  SELECT RTRIM(counter_name) AS counter_name, cntr_value
  FROM sys.dm_os_performance_counters
  WHERE object_name LIKE N'%:Locks%' AND instance_name = N'_Total'
)
SELECT
  CAST(MAX(CASE WHEN counter_name = N'Lock Requests/sec' THEN cntr_value END) AS bigint) AS LockRequests,
  CAST(MAX(CASE WHEN counter_name = N'Lock Timeouts/sec' THEN cntr_value END) AS bigint) AS LockTimeouts,
  CAST(MAX(CASE WHEN counter_name = N'Lock Waits/sec' THEN cntr_value END) AS bigint) AS TotalWaits,
  CAST(MAX(CASE WHEN counter_name = N'Number of Deadlocks/sec' THEN cntr_value END) AS bigint) AS Deadlocks
FROM counters
