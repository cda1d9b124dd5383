-- Waits: the ten wait types the server waited on longest since it started (or since the
-- statistics were last cleared), leaving out the waits of idle background tasks.
WITH waits AS (
  SELECT wait_type, waiting_tasks_count, wait_time_ms, signal_wait_time_ms
  FROM sys.dm_os_wait_stats
  WHERE wait_time_ms > 0
    AND wait_type NOT IN (
      N'BROKER_EVENTHANDLER', N'BROKER_RECEIVE_WAITFOR', N'BROKER_TASK_STOP', N'BROKER_TO_FLUSH',
      N'BROKER_TRANSMITTER', N'CHECKPOINT_QUEUE', N'CLR_AUTO_EVENT', N'CLR_MANUAL_EVENT',
      N'CLR_SEMAPHORE', N'DBMIRROR_EVENTS_QUEUE', N'DBMIRRORING_CMD', N'DIRTY_PAGE_POLL',
      N'DISPATCHER_QUEUE_SEMAPHORE', N'FT_IFTS_SCHEDULER_IDLE_WAIT', N'FT_IFTSHC_MUTEX',
      N'HADR_FILESTREAM_IOMGR_IOCOMPLETION', N'HADR_WORK_QUEUE', N'LAZYWRITER_SLEEP',
      N'LOGMGR_QUEUE', N'ONDEMAND_TASK_QUEUE', N'REQUEST_FOR_DEADLOCK_SEARCH',
      N'RESOURCE_QUEUE', N'SERVER_IDLE_CHECK', N'SLEEP_BPOOL_FLUSH', N'SLEEP_DBSTARTUP',
      N'SLEEP_DCOMSTARTUP', N'SLEEP_MASTERDBREADY', N'SLEEP_MASTERMDREADY',
      N'SLEEP_MASTERUPGRADED', N'SLEEP_MSDBSTARTUP', N'SLEEP_SYSTEMTASK', N'SLEEP_TASK',
      N'SLEEP_TEMPDBSTARTUP', N'SNI_HTTP_ACCEPT', N'SP_SERVER_DIAGNOSTICS_SLEEP',
      N'SQLTRACE_BUFFER_FLUSH', N'SQLTRACE_INCREMENTAL_FLUSH_SLEEP', N'WAITFOR',
      N'XE_DISPATCHER_JOIN', N'XE_DISPATCHER_WAIT', N'XE_TIMER_EVENT')
), total AS (
  SELECT SUM(wait_time_ms) AS wait_time_ms FROM waits
)
SELECT TOP (10)
  CAST(waits.wait_type AS nvarchar(128)) AS WaitType,
  CAST(waits.wait_time_ms / 1000.0 AS float) AS WaitTimeSec,
  CAST(waits.signal_wait_time_ms / 1000.0 AS float) AS SignalWaitTimeSec,
  CAST(waits.waiting_tasks_count AS bigint) AS WaitingTasks,
  CAST(100.0 * waits.wait_time_ms / total.wait_time_ms AS float) AS PercentOfWaits
FROM waits CROSS JOIN total
ORDER BY waits.wait_time_ms DESC
