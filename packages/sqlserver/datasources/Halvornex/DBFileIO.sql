-- DB File IO: one row per database, the bytes its files read and wrote since the server
-- started (the plug-in turns them into rates).
SELECT
  CAST(DB_NAME(io.database_id) AS nvarchar(128)) AS DatabaseName,
  CAST(SUM(io.num_of_bytes_read) AS bigint) AS BytesRead,
  CAST(SUM(io.num_of_bytes_written) AS bigint) AS BytesWritten,
  CAST(SUM(io.io_stall) / 1000.0 AS float) AS IoStallSec
FROM sys.dm_io_virtual_file_stats(NULL, NULL) AS io
WHERE DB_NAME(io.database_id) IS NOT NULL
GROUP BY io.database_id
ORDER BY DB_NAME(io.database_id)
