-- Memory Details: one row, in megabytes. MaxMemMB is what the server may take: its "max server
-- memory" setting, but no more than the machine has. ProcCacheMB is the size at which the plan
-- cache comes under pressure: 75% of the target memory up to 4 GB, 10% from 4 to 64 GB, 5% above.
WITH counters AS (
  SELECT RTRIM(counter_name) AS counter_name, cntr_value
  FROM sys.dm_os_performance_counters
  WHERE (object_name LIKE N'%:Memory Manager%'
         AND counter_name IN (N'Total Server Memory (KB)', N'Target Server Memory (KB)',
                              N'Memory Grants Pending', N'Connection Memory (KB)', N'Lock Memory (KB)'))
     OR (object_name LIKE N'%:Plan Cache%' AND counter_name = N'Cache Pages'
         AND instance_name = N'_Total')
), memory AS (
  SELECT
    MAX(CASE WHEN counter_name = N'Total Server Memory (KB)' THEN cntr_value END) / 1024.0 AS total_mb,
    MAX(CASE WHEN counter_name = N'Target Server Memory (KB)' THEN cntr_value END) / 1024.0 AS target_mb,
    MAX(CASE WHEN counter_name = N'Memory Grants Pending' THEN cntr_value END) AS grants_pending,
    MAX(CASE WHEN counter_name = N'Connection Memory (KB)' THEN cntr_value END) / 1024.0 AS connection_mb,
    MAX(CASE WHEN counter_name = N'Lock Memory (KB)' THEN cntr_value END) / 1024.0 AS lock_mb,
    MAX(CASE WHEN counter_name = N'Cache Pages' THEN cntr_value END) * 8 / 1024.0 AS plan_cache_mb
  FROM counters
), machine AS (
  SELECT total_physical_memory_kb / 1024.0 AS physical_mb,
         available_physical_memory_kb / 1024.0 AS available_mb
  FROM sys.dm_os_sys_memory
), setting AS (
  SELECT CAST(value_in_use AS bigint) AS max_mb
  FROM sys.configurations WHERE name = N'max server memory (MB)'
)
SELECT
  CAST(memory.total_mb AS float) AS CurrentMemMB,
  CAST(memory.target_mb AS float) AS TargetMemMB,
  CAST(CASE WHEN setting.max_mb < machine.physical_mb THEN setting.max_mb
            ELSE machine.physical_mb END AS float) AS MaxMemMB,
  CAST(memory.plan_cache_mb AS float) AS ProcCacheUsedMB,
  CAST(CASE WHEN memory.target_mb <= 4096 THEN 0.75 * memory.target_mb
            WHEN memory.target_mb <= 65536 THEN 3072 + 0.10 * (memory.target_mb - 4096)
            ELSE 9216 + 0.05 * (memory.target_mb - 65536) END AS float) AS ProcCacheMB,
  CAST(memory.connection_mb AS float) AS ConnectionMemMB,
  CAST(memory.lock_mb AS float) AS LockMemMB,
  CAST(memory.grants_pending AS bigint) AS MemoryGrantsPending,
  CAST(machine.physical_mb AS float) AS PhysicalMemMB,
  CAST(machine.available_mb AS float) AS AvailablePhysicalMemMB
FROM memory CROSS JOIN machine CROSS JOIN setting
