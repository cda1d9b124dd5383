-- DB Statistics: one row per database. Sizes in megabytes from sys.master_files; the data space
-- used is asked of each online database the login may enter (FILEPROPERTY works in the current
-- database only), the log space used comes from the performance counters. Read-only: the
-- statements run per database are fixed, database names only ever quoted.
SET NOCOUNT ON;
DECLARE @used TABLE (database_id int PRIMARY KEY, used_pages bigint);
DECLARE @id int, @name sysname, @statement nvarchar(400);
DECLARE databases CURSOR LOCAL FAST_FORWARD FOR
  SELECT database_id, name FROM sys.databases
  WHERE state = 0 AND HAS_DBACCESS(name) = 1;
OPEN databases;
FETCH NEXT FROM databases INTO @id, @name;
WHILE @@FETCH_STATUS = 0
BEGIN
  SET @statement = N'USE ' + QUOTENAME(@name) + N'; SELECT DB_ID(), '
    + N'SUM(CAST(FILEPROPERTY(name, ''SpaceUsed'') AS bigint)) FROM sys.database_files WHERE type = 0;';
  BEGIN TRY
    INSERT INTO @used (database_id, used_pages) EXEC sys.sp_executesql @statement;
  END TRY
  BEGIN CATCH
    -- A database that went away or closed its doors since: no used space for it.
    SET @statement = NULL;
  END CATCH;
  FETCH NEXT FROM databases INTO @id, @name;
END;
CLOSE databases;
DEALLOCATE databases;

WITH files AS (
  SELECT database_id,
         SUM(CASE WHEN type = 0 THEN CAST(size AS bigint) END) AS data_pages,
         SUM(CASE WHEN type = 1 THEN CAST(size AS bigint) END) AS log_pages
  FROM sys.master_files GROUP BY database_id
), log_used AS (
  SELECT RTRIM(instance_name) AS database_name, cntr_value AS used_kb
  FROM sys.dm_os_performance_counters
  WHERE object_name LIKE N'%:Databases%' AND counter_name = N'Log File(s) Used Size (KB)'
)
SELECT
  CAST(d.name AS nvarchar(128)) AS DatabaseName,
  CAST(ISNULL(u.used_pages, 0) * 8 / 1024.0 AS float) AS UsedMB,
  CAST(ISNULL(f.data_pages, 0) * 8 / 1024.0 AS float) AS TotalMB,
  CAST(CASE WHEN ISNULL(f.data_pages, 0) = 0 THEN 0
            ELSE 100.0 * ISNULL(u.used_pages, 0) / f.data_pages END AS float) AS PercentUsed,
  CAST(ISNULL(l.used_kb, 0) / 1024.0 AS float) AS LogusedMB,
  CAST(ISNULL(f.log_pages, 0) * 8 / 1024.0 AS float) AS LogTotalMB,
  CAST(CASE WHEN ISNULL(f.log_pages, 0) = 0 THEN 0
            ELSE 100.0 * ISNULL(l.used_kb, 0) / (f.log_pages * 8) END AS float) AS PercentLogUsed,
  CAST(d.state_desc AS nvarchar(128)) AS State,
  CAST(d.recovery_model_desc AS nvarchar(128)) AS RecoveryModel
FROM sys.databases AS d
LEFT JOIN files AS f ON f.database_id = d.database_id
LEFT JOIN @used AS u ON u.database_id = d.database_id
LEFT JOIN log_used AS l ON l.database_name = d.name
ORDER BY d.name
